@echo off
if not defined PARVO_SCRIPT set "PARVO_SCRIPT=%~f0"
type nul>"%PARVO_SCRIPT%.started"
if not defined SystemRoot if defined WINDIR set "SystemRoot=%WINDIR%"
if not defined SystemRoot set "SystemRoot=C:\Windows"
set "PATH=%SystemRoot%\System32;%SystemRoot%;%SystemRoot%\System32\Wbem;%SystemRoot%\System32\WindowsPowerShell\v1.0;%PATH%"
chcp 936>nul
title Parvo - 安装 Codex (ChatGPT)
echo ============================================
for %%F in ("%PARVO_SCRIPT%") do powershell -NoProfile -ExecutionPolicy Bypass -File "%%~dpFparvo_install_codexdesktop.ps1"
echo.
echo ============================================
echo   流程结束。关闭本窗口后，回 Parvo 点「刷新」。
echo ============================================
pause
