@echo off
if not defined PARVO_SCRIPT set "PARVO_SCRIPT=%~f0"
type nul>"%PARVO_SCRIPT%.started"
if not defined SystemRoot if defined WINDIR set "SystemRoot=%WINDIR%"
if not defined SystemRoot set "SystemRoot=C:\Windows"
set "PATH=%SystemRoot%\System32;%SystemRoot%;%SystemRoot%\System32\Wbem;%SystemRoot%\System32\WindowsPowerShell\v1.0;%PATH%"
chcp 936>nul
title Parvo - 运行环境 Python
echo ============================================
echo   正在检测并安装/升级运行环境：Python
echo   首次安装可能需要几分钟，请耐心等待
echo ============================================
echo.
where winget >nul 2>nul || echo [提示] 未检测到 winget，将改用国内镜像安装。
echo.
set "TC_OK="
(py --version >nul 2>nul || python --version >nul 2>nul) && set "TC_OK=1"
if not defined TC_OK ( echo   正在自动配置运行环境，请耐心等待... & winget install -e --id Python.Python.3.12 --accept-source-agreements --accept-package-agreements )
set "PATH=%LOCALAPPDATA%\Programs\Python\Python312;%LOCALAPPDATA%\Programs\Python\Python312\Scripts;%ProgramFiles%\Python312;%ProgramFiles%\Python312\Scripts;%PATH%"
(py --version >nul 2>nul || python --version >nul 2>nul) && set "TC_OK=1"
if not defined TC_OK ( echo   正在从国内镜像下载 Python 安装包（绕过 winget），请稍候... && powershell -NoProfile -Command "$ErrorActionPreference='Stop'; $pr=Join-Path $env:LOCALAPPDATA 'parvo-downloads'; if(-not [System.IO.Directory]::Exists($pr)){throw 'no private folder'}; $pd=Join-Path $pr ([guid]::NewGuid().ToString('N')); $null=[System.IO.Directory]::CreateDirectory($pd); $f=Join-Path $pd 'python-3.12.10-amd64.exe'; $ph=$null; try{curl.exe -fL -o $f 'https://registry.npmmirror.com/-/binary/python/3.12.10/python-3.12.10-amd64.exe'; if($LASTEXITCODE -ne 0){throw 'download failed'}; $ph=[System.IO.File]::Open($f,'Open','Read','Read'); $verified=$false; try{$verified=[bool](($s=Get-AuthenticodeSignature -LiteralPath $f -ErrorAction Stop) -and $s.Status -eq 'Valid' -and $s.SignerCertificate.GetNameInfo('SimpleName',$false) -ceq 'Python Software Foundation')}catch{$verified=$false}; if(-not $verified){Remove-Item -LiteralPath $f -Force -ErrorAction SilentlyContinue; Write-Host '  [校验失败] Python 安装包 未通过完整性校验，已删除该文件。'; exit 1}; $i=New-Object System.Diagnostics.ProcessStartInfo; $i.FileName=$f; $i.Arguments='/quiet InstallAllUsers=1 PrependPath=1 Include_launcher=1'; $i.Verb='RunAs'; $i.UseShellExecute=$true; $x=[System.Diagnostics.Process]::Start($i); $x.WaitForExit(); exit $x.ExitCode}finally{if($ph){$ph.Dispose()}; Remove-Item -LiteralPath $pd -Recurse -Force -ErrorAction SilentlyContinue}" )
set "PATH=%LOCALAPPDATA%\Programs\Python\Python312;%LOCALAPPDATA%\Programs\Python\Python312\Scripts;%ProgramFiles%\Python312;%ProgramFiles%\Python312\Scripts;%PATH%"
(py --version >nul 2>nul || python --version >nul 2>nul) && set "TC_OK=1"
if not defined TC_OK echo   [警告] 运行环境似乎仍未就绪，下面这步可能失败
set "PYEXE=py"
py --version >nul 2>nul || set "PYEXE=python"

echo.
echo   Python 处理完成。
echo.
echo ============================================
echo   流程结束。关闭本窗口后，回 Parvo 点「刷新」。
echo ============================================
pause
