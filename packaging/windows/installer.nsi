; The per-user installer. cmake/windows-resources.cmake passes the product
; values and the files' paths as defines: PRODUCT, VERSION, IDENTIFIER,
; COPYRIGHT, EXE, LOADER, ICON, OUTFILE.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; The WebView2 runtime registers itself under this EdgeUpdate client id, for
; the machine (in the 32-bit view) or for the user.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; The last page offers to start the installed program.
!define MUI_FINISHPAGE_RUN "$INSTDIR\Parvo.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; The installer's own version block.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "${COPYRIGHT}"

LangString NO_WEBVIEW2 ${LANG_SIMPCHINESE} "这台电脑上没有找到 Microsoft Edge WebView2 运行时，${PRODUCT} 的窗口需要它才能打开。Windows 10 和 11 通常已自带；请从微软官网下载安装“WebView2 运行时”后再打开 ${PRODUCT}。"
LangString PARVO_RUNNING ${LANG_SIMPCHINESE} "${PRODUCT} 正在运行，无法替换它的文件。请先关闭 ${PRODUCT} 窗口，然后点“重试”。"

; $0 = 1 when the WebView2 runtime is registered with a real version.
!macro WEBVIEW2_VERSION ROOT KEY
  ReadRegStr $1 ${ROOT} "${KEY}" "pv"
  ${If} $1 != ""
  ${AndIf} $1 != "0.0.0.0"
    StrCpy $0 1
  ${EndIf}
!macroend

Function .onInit
  StrCpy $0 0
  !insertmacro WEBVIEW2_VERSION HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}"
  !insertmacro WEBVIEW2_VERSION HKCU "Software\${WEBVIEW2_CLIENT}"
  ${If} $0 == 0
    MessageBox MB_OK|MB_ICONINFORMATION "$(NO_WEBVIEW2)" /SD IDOK
  ${EndIf}
FunctionEnd

; A running Parvo.exe cannot be opened for writing: ask every window of a
; running Parvo (found by its class: any window may carry the title) to
; close, wait up to 10 s a window for the file to come free, then let the
; user retry or stop.
!macro FREE_PARVO UN
; Every window is found first and then asked, one after the other: a window
; that closes while the search goes on would end the search early. $R3: how
; many were asked.
Function ${UN}CloseParvoWindows
  StrCpy $R3 0
  StrCpy $R0 0
  find:
    FindWindow $R0 "ParvoWindow" "" 0 $R0
    ${If} $R0 <> 0
      Push $R0
      IntOp $R3 $R3 + 1
      Goto find
    ${EndIf}
  StrCpy $R2 $R3
  ask:
    ${If} $R2 > 0
      Pop $R0
      SendMessage $R0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
      IntOp $R2 $R2 - 1
      Goto ask
    ${EndIf}
FunctionEnd

Function ${UN}FreeParvo
  IfFileExists "$INSTDIR\Parvo.exe" 0 free
  StrCpy $R1 0
  StrCpy $R4 50
  check:
    ClearErrors
    FileOpen $R0 "$INSTDIR\Parvo.exe" a
    IfErrors busy
    FileClose $R0
    Goto free
  busy:
    ${If} $R1 == 0
      Call ${UN}CloseParvoWindows
      ${If} $R3 > 1
        IntOp $R4 50 * $R3
      ${EndIf}
    ${EndIf}
    IntOp $R1 $R1 + 1
    ${If} $R1 < $R4
      Sleep 200
      Goto check
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(PARVO_RUNNING)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort "$(PARVO_RUNNING)"
  retry:
    StrCpy $R1 0
    Goto check
  free:
FunctionEnd
!macroend
!insertmacro FREE_PARVO ""
!insertmacro FREE_PARVO "un."

Section
  Call FreeParvo
  SetOutPath "$INSTDIR"
  File "/oname=Parvo.exe" "${EXE}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Parvo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Parvo.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what the installer wrote. The folder goes only when empty,
; so a file of the user's beside the program stays; the profile, the window's
; data folder and the tools' configuration files are never looked at.
Section Uninstall
  Call un.FreeParvo
  Delete "$INSTDIR\Parvo.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  RMDir "$INSTDIR"
SectionEnd
