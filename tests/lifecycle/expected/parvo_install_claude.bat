@echo off
if not defined PARVO_SCRIPT set "PARVO_SCRIPT=%~f0"
type nul>"%PARVO_SCRIPT%.started"
if not defined SystemRoot if defined WINDIR set "SystemRoot=%WINDIR%"
if not defined SystemRoot set "SystemRoot=C:\Windows"
set "PATH=%SystemRoot%\System32;%SystemRoot%;%SystemRoot%\System32\Wbem;%SystemRoot%\System32\WindowsPowerShell\v1.0;%PATH%"
chcp 936>nul
title Parvo - Claude Code
echo ============================================
echo   正在安装：Claude Code
echo   首次安装可能会自动配置运行环境，请耐心等待
echo ============================================
echo.
where winget >nul 2>nul || echo [提示] 未检测到 winget 即微软商店的应用安装程序 App Installer。若下方安装失败 请先在微软商店安装它再重试。
echo.
set "TC_OK="
powershell -NoProfile -Command "try{$v=[version]((node -v 2>$null) -replace 'v','');if($v -ge [version]'22.19.0'){exit 0}}catch{};exit 1" && set "TC_OK=1"
if not defined TC_OK ( echo   正在从国内镜像下载 Node 压缩包（绕过 winget、免管理员），请稍候... && powershell -NoProfile -Command "$ErrorActionPreference='Stop'; $pr=Join-Path $env:LOCALAPPDATA 'parvo-downloads'; if(-not [System.IO.Directory]::Exists($pr)){throw 'no private folder'}; $pd=Join-Path $pr ([guid]::NewGuid().ToString('N')); $null=[System.IO.Directory]::CreateDirectory($pd); $f=Join-Path $pd 'node-v22.20.0-win-x64.zip'; $ph=$null; try{curl.exe -fL -o $f 'https://registry.npmmirror.com/-/binary/node/v22.20.0/node-v22.20.0-win-x64.zip'; if($LASTEXITCODE -ne 0){throw 'download failed'}; $ph=[System.IO.File]::Open($f,'Open','Read','Read'); $verified=$false; try{$verified=[bool]((Get-FileHash -LiteralPath $f -Algorithm SHA256 -ErrorAction Stop).Hash -eq 'bb819d6eb8f5bfda294bbc83a7e4ec6539da67c4233d54b0d655b9248b15e29d')}catch{$verified=$false}; if(-not $verified){Remove-Item -LiteralPath $f -Force -ErrorAction SilentlyContinue; Write-Host '  [校验失败] Node.js 压缩包 未通过完整性校验，已删除该文件。'; exit 1}; $d=Join-Path $env:LOCALAPPDATA 'parvo-node'; if(Test-Path -LiteralPath $d){Remove-Item -LiteralPath $d -Recurse -Force}; Add-Type -AssemblyName System.IO.Compression.FileSystem; [System.IO.Compression.ZipFile]::ExtractToDirectory($f,$d); $n=Join-Path $d 'node-v22.20.0-win-x64'; $k=[Microsoft.Win32.Registry]::CurrentUser.CreateSubKey('Environment'); $p=$k.GetValue('Path','',[Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames); $t=[Microsoft.Win32.RegistryValueKind]::ExpandString; if($k.GetValueNames() -contains 'Path'){$t=$k.GetValueKind('Path')}; if($p -notlike '*parvo-node\node-v22.20.0-win-x64*'){$k.SetValue('Path',$n+';'+$p,$t)}; $k.Close()}finally{if($ph){$ph.Dispose()}; Remove-Item -LiteralPath $pd -Recurse -Force -ErrorAction SilentlyContinue}" )
set "PATH=%LOCALAPPDATA%\parvo-node\node-v22.20.0-win-x64;%ProgramFiles%\nodejs;%APPDATA%\npm;%PATH%"
powershell -NoProfile -Command "try{$v=[version]((node -v 2>$null) -replace 'v','');if($v -ge [version]'22.19.0'){exit 0}}catch{};exit 1" && set "TC_OK=1"
if not defined TC_OK ( echo   正在自动配置运行环境，请耐心等待... & winget install -e --id OpenJS.NodeJS.LTS --accept-source-agreements --accept-package-agreements )
set "PATH=%LOCALAPPDATA%\parvo-node\node-v22.20.0-win-x64;%ProgramFiles%\nodejs;%APPDATA%\npm;%PATH%"
powershell -NoProfile -Command "try{$v=[version]((node -v 2>$null) -replace 'v','');if($v -ge [version]'22.19.0'){exit 0}}catch{};exit 1" && set "TC_OK=1"
if not defined TC_OK echo   [警告] 运行环境似乎仍未就绪，下面这步可能失败
call npm i -g @anthropic-ai/claude-code@latest --include=optional --registry https://registry.npmmirror.com
echo.
echo ============================================
echo   流程结束。关闭本窗口后，回 Parvo 点「刷新」。
echo ============================================
pause
