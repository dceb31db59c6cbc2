@echo off
if not defined PARVO_SCRIPT set "PARVO_SCRIPT=%~f0"
type nul>"%PARVO_SCRIPT%.started"
if not defined SystemRoot if defined WINDIR set "SystemRoot=%WINDIR%"
if not defined SystemRoot set "SystemRoot=C:\Windows"
set "PATH=%SystemRoot%\System32;%SystemRoot%;%SystemRoot%\System32\Wbem;%SystemRoot%\System32\WindowsPowerShell\v1.0;%PATH%"
chcp 936>nul
title Parvo - 运行环境 Go
echo ============================================
echo   正在检测并安装/升级运行环境：Go
echo   首次安装可能需要几分钟，请耐心等待
echo ============================================
echo.
where winget >nul 2>nul || echo [提示] 未检测到 winget，将改用国内镜像安装。
echo.
set "TC_OK="
where go >nul 2>nul && set "TC_OK=1"
if not defined TC_OK ( echo   正在自动配置运行环境，请耐心等待... & winget install -e --id GoLang.Go --accept-source-agreements --accept-package-agreements )
set "PATH=%ProgramFiles%\Go\bin;%USERPROFILE%\go\bin;%PATH%"
where go >nul 2>nul && set "TC_OK=1"
if not defined TC_OK ( echo   正在从国内镜像下载 Go 安装包（绕过 winget），请稍候... && powershell -NoProfile -Command "$ErrorActionPreference='Stop'; $pr=Join-Path $env:LOCALAPPDATA 'parvo-downloads'; if(-not [System.IO.Directory]::Exists($pr)){throw 'no private folder'}; $pd=Join-Path $pr ([guid]::NewGuid().ToString('N')); $null=[System.IO.Directory]::CreateDirectory($pd); $f=Join-Path $pd 'go1.23.4.windows-amd64.msi'; $ph=$null; try{curl.exe -fL -o $f 'https://golang.google.cn/dl/go1.23.4.windows-amd64.msi'; if($LASTEXITCODE -ne 0){throw 'download failed'}; $ph=[System.IO.File]::Open($f,'Open','Read','Read'); $verified=$false; try{$verified=[bool]((Get-FileHash -LiteralPath $f -Algorithm SHA256 -ErrorAction Stop).Hash -eq '5f8cc5991eb8f4f96b6c611d839453cd11c9a2c3f23672a4188342c97ee159fa')}catch{$verified=$false}; if(-not $verified){Remove-Item -LiteralPath $f -Force -ErrorAction SilentlyContinue; Write-Host '  [校验失败] Go 安装包 未通过完整性校验，已删除该文件。'; exit 1}; $i=New-Object System.Diagnostics.ProcessStartInfo; $i.FileName='msiexec'; $i.Arguments=('/i '+[char]34+$f+[char]34+' /qb'); $i.Verb='RunAs'; $i.UseShellExecute=$true; $x=[System.Diagnostics.Process]::Start($i); $x.WaitForExit(); exit $x.ExitCode}finally{if($ph){$ph.Dispose()}; Remove-Item -LiteralPath $pd -Recurse -Force -ErrorAction SilentlyContinue}" )
set "PATH=%ProgramFiles%\Go\bin;%USERPROFILE%\go\bin;%PATH%"
where go >nul 2>nul && set "TC_OK=1"
if not defined TC_OK echo   [警告] 运行环境似乎仍未就绪，下面这步可能失败

echo.
echo   Go 处理完成。
echo.
echo ============================================
echo   流程结束。关闭本窗口后，回 Parvo 点「刷新」。
echo ============================================
pause
