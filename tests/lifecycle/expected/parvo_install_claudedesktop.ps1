
$ErrorActionPreference = 'Continue'
$file  = 'AnthropicClaude-2.26454.2-full.nupkg'
$label = 'Claude 桌面端 2.26454.2'
$mb    = 248
$msix  = $false
$minBuild = 0
$url  = 'https://download.parvo.example/parvo/' + $file
$dest = Join-Path $env:TEMP $file
$squirrel = $true
$expectedApp = Join-Path $env:LOCALAPPDATA 'AnthropicClaude\app-2.26454.2\claude.exe'
$rc = 0

function Assert-ClaudeDesktopStopped {
  $unreadable = @()
  foreach ($proc in @(Get-Process -Name claude -ErrorAction SilentlyContinue)) {
    $path = $null
    try { $path = $proc.Path } catch { $path = $null }
    if ([string]::IsNullOrWhiteSpace($path)) {
      try {
        $path = (Get-CimInstance -ClassName Win32_Process -Filter ('ProcessId = ' + $proc.Id) -ErrorAction SilentlyContinue).ExecutablePath
      } catch { $path = $null }
    }
    if ([string]::IsNullOrWhiteSpace($path)) {
      $unreadable += $proc.Id
      continue
    }
    $normalized = $path.Replace('/', '\')
    $patterns = @(
      '\\AppData\\Local\\(?:AnthropicClaude|Claude)\\(?:app-[^\\]+\\)?claude\.exe$',
      '\\(?:AnthropicClaude|Programs\\Claude)\\(?:app-[^\\]+\\)?claude\.exe$',
      '\\WindowsApps\\Anthropic(?:PBC)?\.Claude_[^\\]+\\(?:app\\)?claude\.exe$'
    )
    foreach ($pattern in $patterns) {
      if ($normalized -match $pattern) {
        throw ('请先完全退出所有 Claude Desktop 进程，再重试。PID: ' + $proc.Id)
      }
    }
  }
  if ($unreadable.Count -gt 0) {
    throw ('无法读取 claude.exe 进程路径，无法确认是否为 Claude Desktop；请检查进程后重试。PID: ' + ($unreadable -join ', '))
  }
}


if ($squirrel) {
  $ErrorActionPreference = 'Stop'
  $squirrelRoot = Join-Path $env:LOCALAPPDATA 'AnthropicClaude'
  $updateExe = Join-Path $squirrelRoot 'Update.exe'
  $log = Join-Path $env:TEMP 'parvo-claudedesktop-install-error.log'
  try {
    if (-not (Test-Path -LiteralPath $updateExe)) {
      throw '本次仅支持已有 Squirrel 安装的更新。未找到 AnthropicClaude\Update.exe，无法在全新电脑安装；请联系管理员提供完整安装程序。'
    }
    foreach ($dir in @(Get-ChildItem -LiteralPath $squirrelRoot -Directory -Filter 'app-*' -ErrorAction SilentlyContinue)) {
      $v = $null
      if ([version]::TryParse($dir.Name.Substring(4), [ref]$v) -and $v -gt [version]'2.26454.2') {
        throw "已存在较新版本 $v，已取消更新以避免降级。"
      }
    }
    Assert-ClaudeDesktopStopped
  } catch {
    ($_ | Format-List * -Force | Out-String) | Out-File -LiteralPath $log -Encoding UTF8
    Write-Host ('  [更新失败] ' + $_.Exception.Message)
    Write-Host "  错误日志：$log"
    exit 1
  }
}

if ($minBuild -gt 0) {
  $b = 0
  try { $b = [int](Get-CimInstance -ClassName Win32_OperatingSystem -ErrorAction Stop).BuildNumber } catch { $b = 0 }
  if ($b -gt 0 -and $b -lt $minBuild) {
    Write-Host "  [无法安装] 你的 Windows 版本过低：当前内部版本 $b，$label 需要 $minBuild 及以上。"
    Write-Host '  即 Win10 版本 2004 / 2020年5月更新，或任意 Win11。请先更新 Windows 后再安装。'
    exit 0
  }
}

Write-Host '  正在向服务器确认安装包大小，请稍候...'
$total = [int64]0
try {
  $headers = & curl.exe -sS --max-time 60 -r 0-0 -o NUL -D - $url
  foreach ($line in @($headers)) {
    if ("$line" -match 'bytes\s+\d+-\d+/(\d+)') { $total = [int64]$Matches[1] }
  }
} catch { $total = [int64]0 }
$floor = [int64]($mb * 1024 * 1024 / 2)
if ($total -gt 0) {
  Write-Host ('  服务器上的 {0} 安装包：{1:N0} 字节' -f $label, $total)
} else {
  Write-Host '  [提示] 未能从服务器确认精确大小，改用最小体积校验。'
}

$have = [int64]0
if (Test-Path -LiteralPath $dest) { $have = (Get-Item -LiteralPath $dest).Length }
if ($total -gt 0 -and $have -gt $total) {
  Write-Host ('  [清理] 上次残留的文件已损坏（{0:N0} 字节，超出正常大小），删除后重新下载。' -f $have)
  Remove-Item -LiteralPath $dest -Force -ErrorAction SilentlyContinue
  $have = [int64]0
}

if ($total -gt 0 -and $have -eq $total) {
  Write-Host '  本地已有完整安装包，跳过下载。'
} else {
  if ($have -gt 0) {
    Write-Host ('  继续下载（已有 {0:N0} 字节）...' -f $have)
  } else {
    Write-Host "  开始下载 $label 安装包（约 $mb MB），请耐心等待进度走完..."
  }
  $curlLog = Join-Path $env:TEMP ('parvo-download-' + [guid]::NewGuid().ToString('N') + '.log')
  $proc = $null
  try {
    # -f: an HTTP error page is never saved as the installer. curl writes its
    # own log: Start-Process takes a redirect path as a wildcard, and a user
    # name may hold "[ ]".
    $proc = Start-Process -FilePath 'curl.exe' -ArgumentList ('-f -L -C - --connect-timeout 30 --progress-bar --stderr "' + $curlLog + '" --output "' + $dest + '" "' + $url + '"') -NoNewWindow -PassThru
    $null = $proc.Handle
    while (-not $proc.HasExited) {
      Start-Sleep -Milliseconds 500
      $size = [int64]0
      if (Test-Path -LiteralPath $dest) { $size = (Get-Item -LiteralPath $dest).Length }
      if ($total -gt 0) {
        $pct = [int][Math]::Min(100, [Math]::Floor(100 * $size / $total))
        $filled = [int][Math]::Floor($pct / 5)
        $status = '  [{0}{1}] {2,3}%  已下载 {3:N0} / {4:N0} 字节' -f ('#' * $filled), ('-' * (20 - $filled)), $pct, $size, $total
      } else {
        $status = '  正在下载：已下载 {0:N0} 字节（总大小未知）' -f $size
      }
      Write-Host -NoNewline ("`r" + $status + '    ')
    }
    $proc.WaitForExit()
    $rc = $proc.ExitCode
    Write-Host ''
    if ($rc -ne 0 -and (Test-Path -LiteralPath $curlLog)) {
      Get-Content -LiteralPath $curlLog -Tail 10 | ForEach-Object { Write-Host $_ }
    }
  } catch {
    $rc = 1
    Write-Host ''
    Write-Host ('  [下载失败] ' + $_.Exception.Message)
  } finally {
    if ($proc) { $proc.Dispose() }
    Remove-Item -LiteralPath $curlLog -Force -ErrorAction SilentlyContinue
  }
}

$size = [int64]0
if (Test-Path -LiteralPath $dest) { $size = (Get-Item -LiteralPath $dest).Length }
if ($total -gt 0) { $complete = ($size -eq $total) } else { $complete = ($size -gt $floor) }
if (-not $complete) {
  Write-Host ''
  if ($total -gt 0) {
    Write-Host ('  [下载未完成] 已下载 {0:N0} / 共 {1:N0} 字节。' -f $size, $total)
  } else {
    Write-Host ('  [下载未完成] 已下载 {0:N0} 字节，明显偏小（可能服务器暂无该安装包）。' -f $size)
  }
  if ($rc -ne 0) { Write-Host "  curl 退出码：$rc" }
  if ($total -gt 0 -and $size -gt $total) {
    Remove-Item -LiteralPath $dest -Force -ErrorAction SilentlyContinue
    Write-Host '  已清除损坏的文件。'
  }
  Write-Host '  请检查网络后回 Parvo 再点一次「一键安装」，已下载的部分会保留继续下。'
  exit 0
}

$verified=$false; try{$verified=[bool]((Get-FileHash -LiteralPath $dest -Algorithm SHA256 -ErrorAction Stop).Hash -eq 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb')}catch{$verified=$false}; if(-not $verified){Remove-Item -LiteralPath $dest -Force -ErrorAction SilentlyContinue; Write-Host '  [校验失败] Claude 桌面端 2.26454.2 安装包 未通过完整性校验，已删除该文件。'; exit 1}

Write-Host '  下载完成且校验通过，正在安装，这步可能要 1-2 分钟，请勿关闭窗口...'
if ($squirrel) {
  $release = Join-Path $env:TEMP ('parvo-claude-release-' + [guid]::NewGuid().ToString('N'))
  $failed = $false
  try {
    Add-Type -AssemblyName System.IO.Compression.FileSystem
    $zip = [System.IO.Compression.ZipFile]::OpenRead($dest)
    try {
      $specs = @($zip.Entries | Where-Object { $_.FullName -match '^[^/]+\.nuspec$' })
      if ($specs.Count -ne 1) { throw '安装包缺少唯一 nuspec 清单。' }
      $reader = New-Object System.IO.StreamReader($specs[0].Open())
      try { [xml]$nuspec = $reader.ReadToEnd() } finally { $reader.Dispose() }
    } finally { $zip.Dispose() }
    if ($nuspec.package.metadata.id -ne 'AnthropicClaude' -or $nuspec.package.metadata.version -ne '2.26454.2') {
      throw '安装包产品或版本不匹配。'
    }
    New-Item -ItemType Directory -Force -Path $release | Out-Null
    $copy = Join-Path $release $file
    Copy-Item -LiteralPath $dest -Destination $copy -Force
    $sha1 = (Get-FileHash -LiteralPath $copy -Algorithm SHA1).Hash.ToUpperInvariant()
    $releaseLine = $sha1 + ' ' + $file + ' ' + (Get-Item -LiteralPath $copy).Length
    [System.IO.File]::WriteAllText((Join-Path $release 'RELEASES'), $releaseLine + "`n", [System.Text.Encoding]::ASCII)
    # Started by the .NET class, which takes every path as it is: Start-Process
    # reads its program, folder and redirect paths as wildcards, and a user
    # name may hold "[" or "]".
    $psi = New-Object System.Diagnostics.ProcessStartInfo
    $psi.FileName = $updateExe
    $psi.Arguments = '--update "' + $release + '"'
    $psi.WorkingDirectory = $squirrelRoot
    $psi.UseShellExecute = $false
    $psi.RedirectStandardOutput = $true
    $psi.RedirectStandardError = $true
    $p = [System.Diagnostics.Process]::Start($psi)
    $outText = $p.StandardOutput.ReadToEndAsync()
    $errText = $p.StandardError.ReadToEndAsync()
    $p.WaitForExit()
    [System.IO.File]::WriteAllText($log + '.stdout', $outText.Result)
    [System.IO.File]::WriteAllText($log + '.stderr', $errText.Result)
    if ($p.ExitCode -ne 0) { throw "Update.exe 退出码 $($p.ExitCode)；详见 $log.stdout / $log.stderr 和 Squirrel 日志。" }
    if (-not (Test-Path -LiteralPath $expectedApp)) { throw '未发现目标版本 app-2.26454.2\claude.exe。' }
    $installed = Join-Path $squirrelRoot ('packages\' + $file)
    if (-not (Test-Path -LiteralPath $installed) -or (Get-FileHash -LiteralPath $installed -Algorithm SHA1).Hash.ToUpperInvariant() -ne $sha1) {
      throw '本地已安装包与下载包不匹配。'
    }
    $registered = Join-Path $squirrelRoot 'packages\RELEASES'
    if (-not (Test-Path -LiteralPath $registered) -or -not (@(Get-Content -LiteralPath $registered) -contains $releaseLine)) {
      throw '本地 RELEASES 未登记目标包。'
    }
    $version = (Get-Item -LiteralPath $expectedApp).VersionInfo.ProductVersion
    if ($version -notmatch '^2\.26454\.2(?:\.0)?$') { throw "可执行文件版本不匹配：$version" }
    Write-Host '  Claude Desktop 2.26454.2 更新及版本校验成功。'
  } catch {
    $failed = $true
    ($_ | Format-List * -Force | Out-String) | Out-File -LiteralPath $log -Encoding UTF8
    Write-Host ('  [更新失败] ' + $_.Exception.Message)
    Write-Host "  错误日志：$log"
  } finally {
    Remove-Item -LiteralPath $release -Recurse -Force -ErrorAction SilentlyContinue
  }
  if ($failed) { exit 1 }
} elseif ($msix) {
  $log = Join-Path $env:TEMP 'parvo-claudedesktop-install-error.log'
  try {
    $identity = [Security.Principal.WindowsIdentity]::GetCurrent()
    $isAdmin = (New-Object Security.Principal.WindowsPrincipal($identity)).IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)
    if (-not $isAdmin) {
      Write-Host '  [提示] MSIX 安装需要管理员权限，正在请求提升...'
      # The path goes in single-quoted with '' doubled, so an apostrophe in
      # the temporary folder cannot end the quote.
      $quoted = $dest.Replace("'", "''")
      $command = "Add-AppxPackage -Path '$quoted' -ErrorAction Stop; Write-Host '  安装成功！等 10-20 秒后回 Parvo 点「刷新」即可。'; pause"
      # Start-Process joins its arguments with blanks as they are: each one
      # is quoted by the Windows rules, so the command reaches the elevated
      # PowerShell whole, blanks and all.
      $argLine = (@('-NoProfile', '-ExecutionPolicy', 'Bypass', '-Command', $command) | ForEach-Object { '"' + (($_ -replace '(\\*)"', '$1$1\"') -replace '(\\+)$', '$1$1') + '"' }) -join ' '
      $p = Start-Process -FilePath 'powershell' -ArgumentList $argLine -Verb RunAs -Wait -PassThru
      if ($p.ExitCode -ne 0) { throw "安装进程退出码 $($p.ExitCode)，可能安装失败或被取消。" }
    } else {
      Add-AppxPackage -Path $dest -ErrorAction Stop
      Write-Host '  安装成功！等 10-20 秒后回 Parvo 点「刷新」即可。'
    }
  } catch {
    ($_ | Format-List * -Force | Out-String) | Out-File -LiteralPath $log -Encoding UTF8
    Write-Host ('  [安装失败] ' + $_.Exception.Message)
    Write-Host ('  完整错误已存到 ' + $log)
    Write-Host '  请把这个文件发给管理员协助处理。'
  }
} else {
  try {
    # Through the shell, as a double-click starts it (an installer may ask
    # for elevation), with its path taken as it is.
    $psi = New-Object System.Diagnostics.ProcessStartInfo
    $psi.FileName = $dest
    $psi.UseShellExecute = $true
    $null = [System.Diagnostics.Process]::Start($psi)
    Write-Host '  安装向导已打开，请按它的提示完成安装，装完回 Parvo 点「刷新」。'
  } catch {
    Write-Host ('  [启动安装向导失败] ' + $_.Exception.Message)
    Write-Host "  可以手动双击运行：$dest"
  }
}
