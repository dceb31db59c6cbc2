@echo off
if not defined PARVO_SCRIPT set "PARVO_SCRIPT=%~f0"
type nul>"%PARVO_SCRIPT%.started"
if not defined SystemRoot if defined WINDIR set "SystemRoot=%WINDIR%"
if not defined SystemRoot set "SystemRoot=C:\Windows"
set "PATH=%SystemRoot%\System32;%SystemRoot%;%SystemRoot%\System32\Wbem;%SystemRoot%\System32\WindowsPowerShell\v1.0;%PATH%"
chcp 936>nul
title Parvo - 更新到 v0.1.71
echo ============================================
echo   正在下载 Parvo v0.1.71 安装包，断了会自动续传，请耐心等待进度走完...
echo ============================================
set "DEST=%TEMP%\Parvo_0.1.71_update.exe"
set "HSZ=0"
if exist "%DEST%" for %%I in ("%DEST%") do set "HSZ=%%~zI"
set "HSP=00000000000000000000%HSZ%"
set "HSP=%HSP:~-20%"
if "%HSP%" GTR "00000000000005000000" echo   [清理] 上次残留的文件已损坏，大小 %HSZ% 字节超出应有的 5000000 字节，删除后重新下载。
if "%HSP%" GTR "00000000000005000000" del /f /q "%DEST%"
curl -f -L -C - --connect-timeout 30 -o "%DEST%" "https://update.parvo.example/updates/parvo/Parvo_0.1.71_x64-setup.exe?from=app"
set "OK="
if exist "%DEST%" for %%I in ("%DEST%") do if "%%~zI"=="5000000" set OK=1
if defined OK powershell -NoProfile -Command "$ErrorActionPreference='Stop'; $r=Join-Path $env:LOCALAPPDATA 'parvo-downloads'; if(-not [System.IO.Directory]::Exists($r)){throw 'no private folder'}; Get-ChildItem -LiteralPath $r -Directory -Filter 'update-*' -ErrorAction SilentlyContinue | Remove-Item -Recurse -Force -ErrorAction SilentlyContinue; $d=Join-Path $r ('update-'+[guid]::NewGuid().ToString('N')); $null=[System.IO.Directory]::CreateDirectory($d); $f=Join-Path $d ([System.IO.Path]::GetFileName($env:DEST)); [System.IO.File]::Move($env:DEST,$f); $h=[System.IO.File]::Open($f,'Open','Read','Read'); $started=$false; try{$verified=$false; try{$verified=[bool](($s=Get-AuthenticodeSignature -LiteralPath $f -ErrorAction Stop) -and $s.Status -eq 'Valid' -and $s.SignerCertificate.GetNameInfo('SimpleName',$false) -ceq 'Parvo')}catch{$verified=$false}; if(-not $verified){Remove-Item -LiteralPath $f -Force -ErrorAction SilentlyContinue; Write-Host '  [校验失败] Parvo 安装包 未通过完整性校验，已删除该文件。'; exit 1}; $newer=$false; try{$i=(Get-Item -LiteralPath $f -ErrorAction Stop).VersionInfo; $newer=[version]::new($i.ProductMajorPart,$i.ProductMinorPart,$i.ProductBuildPart,$i.ProductPrivatePart) -gt [version]::new(0,1,70,0)}catch{$newer=$false}; if(-not $newer){Remove-Item -LiteralPath $f -Force -ErrorAction SilentlyContinue; Write-Host '  [校验失败] Parvo 安装包 的版本不比当前的 v0.1.70 新，已拒绝安装并删除该文件。'; exit 1}; try{$p=New-Object System.Diagnostics.ProcessStartInfo; $p.FileName=$f; $p.UseShellExecute=$true; $null=[System.Diagnostics.Process]::Start($p); $started=$true}catch{Write-Host ('  [启动安装向导失败] '+$_.Exception.Message); exit 1}}finally{$h.Dispose(); if(-not $started){Remove-Item -LiteralPath $d -Recurse -Force -ErrorAction SilentlyContinue}}"
if errorlevel 1 set "OK="
if defined OK ( echo   安装向导已打开，即将关闭 Parvo... & taskkill /IM pv-tolvy.exe /F >nul 2>nul & taskkill /IM Parvo.exe /F >nul 2>nul ) else ( echo   [错误] 安装包没有下载完整或未能打开，Parvo 未关闭；请关闭本窗口后重试；多次失败请联系管理员。 )
echo.
echo ============================================
echo   安装完成后，从桌面或开始菜单重新打开 Parvo 即可。
echo ============================================
pause
