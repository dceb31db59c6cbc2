@echo off
type nul>"%~dpn0.started"
if not defined SystemRoot if defined WINDIR set "SystemRoot=%WINDIR%"
if not defined SystemRoot set "SystemRoot=C:\Windows"
set "PATH=%SystemRoot%\System32;%SystemRoot%;%SystemRoot%\System32\Wbem;%SystemRoot%\System32\WindowsPowerShell\v1.0;%PATH%"
chcp 936>nul
title Parvo - 安装 WorkBuddy
echo ============================================
powershell -NoProfile -ExecutionPolicy Bypass -File "%~dp0parvo_install_workbuddy.ps1"
echo.
echo ============================================
echo   流程结束。关闭本窗口后，回 Parvo 点「刷新」。
echo ============================================
pause
