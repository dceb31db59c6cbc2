@echo off
if not defined PARVO_SCRIPT set "PARVO_SCRIPT=%~f0"
type nul>"%PARVO_SCRIPT%.started"
if not defined SystemRoot if defined WINDIR set "SystemRoot=%WINDIR%"
if not defined SystemRoot set "SystemRoot=C:\Windows"
set "PATH=%SystemRoot%\System32;%SystemRoot%;%SystemRoot%\System32\Wbem;%SystemRoot%\System32\WindowsPowerShell\v1.0;%PATH%"
chcp 936>nul
title Parvo - ZeroClaw
echo ============================================
echo   正在安装：ZeroClaw
echo   首次安装可能会自动配置运行环境，请耐心等待
echo ============================================
echo.
where winget >nul 2>nul || echo [提示] 未检测到 winget 即微软商店的应用安装程序 App Installer。若下方安装失败 请先在微软商店安装它再重试。
echo.
echo   正在下载 ZeroClaw 官方 Windows 程序（免编译，无需 Rust/MSVC）请稍候... & powershell -NoProfile -ExecutionPolicy Bypass -Command "$ErrorActionPreference='Stop'; [Net.ServicePointManager]::SecurityProtocol=[Net.ServicePointManager]::SecurityProtocol -bor [Net.SecurityProtocolType]::Tls12; $dir=Join-Path $env:LOCALAPPDATA 'Programs\zeroclaw'; New-Item -Force -ItemType Directory -Path $dir | Out-Null; $z=Join-Path $env:TEMP 'zeroclaw.zip'; $g='https://github.com/zeroclaw-labs/zeroclaw/releases/download/v0.8.2/zeroclaw-x86_64-pc-windows-msvc.zip'; $urls=@(('https://gh-proxy-a.example/'+$g),('https://gh-proxy-b.example/'+$g),$g); $ok=$false; foreach($u in $urls){try{Invoke-WebRequest -UseBasicParsing -Uri $u -OutFile $z; $ok=$true; break}catch{}}; if(-not $ok){throw 'download failed'}; $verified=$false; try{$verified=[bool]((Get-FileHash -LiteralPath $z -Algorithm SHA256 -ErrorAction Stop).Hash -eq 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')}catch{$verified=$false}; if(-not $verified){Remove-Item -LiteralPath $z -Force -ErrorAction SilentlyContinue; Write-Host '  [校验失败] ZeroClaw 压缩包 未通过完整性校验，已删除该文件。'; exit 1}; $x=Join-Path $env:TEMP 'zeroclaw_ext'; if(Test-Path -LiteralPath $x){Remove-Item -LiteralPath $x -Recurse -Force}; Add-Type -AssemblyName System.IO.Compression.FileSystem; [System.IO.Compression.ZipFile]::ExtractToDirectory($z,$x); $exe=Get-ChildItem -LiteralPath $x -Recurse -Filter 'zeroclaw.exe' | Select-Object -First 1; if(-not $exe){throw 'zeroclaw.exe not found'}; Copy-Item -LiteralPath $exe.FullName -Destination (Join-Path $dir 'zeroclaw.exe') -Force" && for %%P in ("%LOCALAPPDATA%\Programs\zeroclaw") do echo   ZeroClaw 已就绪：%%~P
echo.
echo ============================================
echo   流程结束。关闭本窗口后，回 Parvo 点「刷新」。
echo ============================================
pause
