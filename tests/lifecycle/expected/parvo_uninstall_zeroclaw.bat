@echo off
if not defined PARVO_SCRIPT set "PARVO_SCRIPT=%~f0"
type nul>"%PARVO_SCRIPT%.started"
if not defined SystemRoot if defined WINDIR set "SystemRoot=%WINDIR%"
if not defined SystemRoot set "SystemRoot=C:\Windows"
set "PATH=%SystemRoot%\System32;%SystemRoot%;%SystemRoot%\System32\Wbem;%SystemRoot%\System32\WindowsPowerShell\v1.0;%PATH%"
chcp 936>nul
title Parvo - 卸载 ZeroClaw
echo ============================================
echo   正在卸载：ZeroClaw
echo   只移除该工具本身，不会动 Node/Python/Go 等运行环境
echo ============================================
echo.
set "PARVO_FAILED="
(rmdir /s /q "%LOCALAPPDATA%\Programs\zeroclaw") || set "PARVO_FAILED=1"
echo.
if defined PARVO_FAILED echo   [错误] ZeroClaw 卸载失败：卸载命令找不到或执行出错，工具仍保留。
if not defined PARVO_FAILED echo   ZeroClaw 卸载流程结束。
if defined PARVO_FAILED (echo failed)>"%PARVO_SCRIPT%.outcome"
if not defined PARVO_FAILED (echo ok)>"%PARVO_SCRIPT%.outcome"
echo.
echo ============================================
echo   流程结束。关闭本窗口后，回 Parvo 点「刷新」。
echo ============================================
pause
