@echo off
if not defined PARVO_SCRIPT set "PARVO_SCRIPT=%~f0"
type nul>"%PARVO_SCRIPT%.started"
if not defined SystemRoot if defined WINDIR set "SystemRoot=%WINDIR%"
if not defined SystemRoot set "SystemRoot=C:\Windows"
set "PATH=%SystemRoot%\System32;%SystemRoot%;%SystemRoot%\System32\Wbem;%SystemRoot%\System32\WindowsPowerShell\v1.0;%PATH%"
chcp 936>nul
title Parvo - Trae 国内版
echo ============================================
echo   正在安装：Trae 国内版
echo   首次安装可能会自动配置运行环境，请耐心等待
echo ============================================
echo.
where winget >nul 2>nul || echo [提示] 未检测到 winget 即微软商店的应用安装程序 App Installer。若下方安装失败 请先在微软商店安装它再重试。
echo.
winget install -e --id ByteDance.Trae.CN --accept-source-agreements --accept-package-agreements
echo.
echo ============================================
echo   流程结束。关闭本窗口后，回 Parvo 点「刷新」。
echo ============================================
pause
