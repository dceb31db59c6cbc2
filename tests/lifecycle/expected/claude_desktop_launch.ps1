
$ErrorActionPreference = 'Stop'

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

try {
  $exe = Join-Path $env:LOCALAPPDATA 'AnthropicClaude\app-2.26454.2\claude.exe'
  if (-not (Test-Path -LiteralPath $exe)) { throw '未找到固定版本 Claude Desktop 2.26454.2。' }
  if ((Get-Item -LiteralPath $exe).VersionInfo.ProductVersion -notmatch '^2\.26454\.2(?:\.0)?$') { throw 'Claude Desktop 可执行文件版本不匹配。' }
  Assert-ClaudeDesktopStopped
  $psi = New-Object System.Diagnostics.ProcessStartInfo
  $psi.FileName = $exe
  $psi.UseShellExecute = $true
  $null = [System.Diagnostics.Process]::Start($psi)
} catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }
