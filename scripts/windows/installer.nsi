; The Windows installer of Tembrio (NSIS 3, Unicode), made by scripts/windows/make_installer.sh:
;
;   makensis -DVERSION=0.1.0 -DFILES=<files.nsh> -DICON=<tembrio.ico> -DOUTFILE=<setup.exe>
;            [-DSIGN=<command that signs the file %1>] installer.nsi
;
; FILES lists the payload (SetOutPath and File lines); FILES.uninstall deletes exactly those files
; and then their folders where they are empty.
;
; Per user, without administrator rights: the program goes to %LOCALAPPDATA%\Programs\Tembrio, a
; shortcut to the Start menu (and, when chosen, to the desktop), an entry to "Apps & features"
; (HKCU). The user's data in %APPDATA%\Tembrio is never touched, neither by an upgrade nor by the
; uninstaller; the uninstaller removes exactly the files the installer wrote, so a portable "data"
; folder made beside the programs stays too. /S installs (or uninstalls) silently; /D=<folder>
; (last, unquoted) chooses the folder; /DESKTOP ticks the desktop shortcut.
;
; Nothing is removed or overwritten while tembrio.exe or tembrio-cli.exe runs from the folder:
; the setup (before it removes the old version) and the uninstaller (before it deletes a file)
; ask the user to close it, with 重试 and 取消; a silent run ends instead with exit status 2 and
; leaves everything as it was. "Runs" is tested by opening each program file for writing, which
; Windows (and Wine) refuse while the file is mapped as a running program; a file that cannot be
; opened for another reason counts as running too, so nothing is removed under it either.

; A 64-bit installer, as the program is (it also runs where no 32-bit subsystem is, e.g. a Wine
; without its 32-bit part).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef FILES
  !error "FILES is not defined"
!endif
!ifndef OUTFILE
  !error "OUTFILE is not defined"
!endif
!ifndef ICON
  !error "ICON is not defined"
!endif

!define APP "Tembrio"
!define PUBLISHER "Tembrio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tembrio"
!define UNINSTALLER "uninstall.exe"
; Whether the last install made the desktop shortcut (DWORD 1 or 0), the choice an upgrade keeps.
!define DESKTOP_VALUE "DesktopShortcut"
; The exit status of a silent run that found the program running.
!define EXIT_PROGRAM_RUNS 2

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
; An earlier install is upgraded where it is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

!ifdef SIGN
  !finalize '${SIGN}'
  !uninstfinalize '${SIGN}'
!endif

; VIProductVersion wants four numbers.
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${APP}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "${APP} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\tembrio.exe"
!define MUI_FINISHPAGE_RUN_TEXT "启动 Tembrio"

!insertmacro MUI_PAGE_WELCOME
; Leaving the folder page asks to close a running Tembrio there first.
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

; ProgramRunning: pops a folder, pushes the name of a Tembrio program that runs from it
; (tembrio.exe or tembrio-cli.exe), or "" when none does.
; ProgramsClosed: pops a folder, pushes 1 once no Tembrio program runs from it, 0 when the user
; chose 取消 (or, silent, at once when one runs). Nothing is changed on disk.
!macro PROGRAM_CHECKS UN
Function ${UN}ProgramRunning
  Exch $0
  Push $1
  Push $2
  StrCpy $1 ""
  ${If} ${FileExists} "$0\tembrio.exe"
    ClearErrors
    FileOpen $2 "$0\tembrio.exe" a
    ${If} ${Errors}
      StrCpy $1 "tembrio.exe"
    ${Else}
      FileClose $2
    ${EndIf}
  ${EndIf}
  ${If} $1 == ""
  ${AndIf} ${FileExists} "$0\tembrio-cli.exe"
    ClearErrors
    FileOpen $2 "$0\tembrio-cli.exe" a
    ${If} ${Errors}
      StrCpy $1 "tembrio-cli.exe"
    ${Else}
      FileClose $2
    ${EndIf}
  ${EndIf}
  Pop $2
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd

Function ${UN}ProgramsClosed
  Exch $0
  Push $1
  check:
    Push $0
    Call ${UN}ProgramRunning
    Pop $1
    StrCmp $1 "" closed
    DetailPrint "正在运行：$0\$1"
    IfSilent gave_up
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Tembrio 正在运行（$0\$1）。$\r$\n$\r$\n请先关闭 Tembrio，然后点击重试" \
        /SD IDCANCEL IDRETRY check
  gave_up:
    StrCpy $1 0
    Goto done
  closed:
    StrCpy $1 1
  done:
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro PROGRAM_CHECKS ""
!insertmacro PROGRAM_CHECKS "un."

; ProgramsClosedHere: pushes 1 when no Tembrio program runs from the chosen folder nor from the
; recorded earlier install (which the upgrade removes), 0 when the user gave up.
Function ProgramsClosedHere
  Push $0
  Push $INSTDIR
  Call ProgramsClosed
  Pop $0
  ${If} $0 == 1
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} $0 != $INSTDIR
      Push $0
      Call ProgramsClosed
      Pop $0
    ${Else}
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
  Exch $0
FunctionEnd

Function DirectoryLeave
  Push $0
  Call ProgramsClosedHere
  Pop $0
  ${If} $0 != 1
    Pop $0
    Abort
  ${EndIf}
  Pop $0
FunctionEnd

Function un.onInit
  SetShellVarContext current
  Push $0
  Push $INSTDIR
  Call un.ProgramsClosed
  Pop $0
  ${If} $0 != 1
    SetErrorLevel ${EXIT_PROGRAM_RUNS}
    Quit
  ${EndIf}
  Pop $0
FunctionEnd

Section "Tembrio（必需）" SecProgram
  SectionIn RO

  ; Checked again here: the program may have been started since the folder page (and a silent
  ; run has no pages). Nothing is removed or written before this passes.
  Call ProgramsClosedHere
  Pop $0
  ${If} $0 != 1
    SetErrorLevel ${EXIT_PROGRAM_RUNS}
    ${If} ${Silent}
      Quit
    ${EndIf}
    Abort "请先关闭 Tembrio，然后再运行安装程序。"
  ${EndIf}

  ; An earlier install: its own uninstaller removes its files (and only those) first, so nothing
  ; of the old version stays behind; it runs in place (_?=) and is waited for. One that refuses
  ; (its program started meanwhile) stops the setup before anything is written.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
    DetailPrint "正在移除旧版本：$0"
    ClearErrors
    ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
      SetErrorLevel ${EXIT_PROGRAM_RUNS}
      ${If} ${Silent}
        Quit
      ${EndIf}
      Abort "无法移除旧版本（$0），请先关闭 Tembrio，然后再运行安装程序。"
    ${EndIf}
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"
  ${EndIf}

  !include "${FILES}"

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\tembrio.exe" "" "$INSTDIR\tembrio.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tembrio.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$1"
  ; Set to 1 by the desktop section when it runs.
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "${DESKTOP_VALUE}" 0
SectionEnd

Section /o "桌面快捷方式" SecDesktop
  CreateShortcut "$DESKTOP\${APP}.lnk" "$INSTDIR\tembrio.exe" "" "$INSTDIR\tembrio.exe" 0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "${DESKTOP_VALUE}" 1
SectionEnd

; After the sections, whose numbers it uses. The desktop shortcut starts ticked when /DESKTOP is
; given or the earlier install made one (its recorded choice; for an install from before the
; choice was recorded, the shortcut itself).
Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOP" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${Else}
    ClearErrors
    ReadRegDWORD $1 HKCU "${UNINSTALL_KEY}" "${DESKTOP_VALUE}"
    ${If} ${Errors}
      ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $2 != ""
      ${AndIf} ${FileExists} "$DESKTOP\${APP}.lnk"
        !insertmacro SelectSection ${SecDesktop}
      ${EndIf}
    ${ElseIf} $1 = 1
      !insertmacro SelectSection ${SecDesktop}
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Checked again: the program may have been started since the uninstaller began.
  Push $INSTDIR
  Call un.ProgramsClosed
  Pop $0
  ${If} $0 != 1
    SetErrorLevel ${EXIT_PROGRAM_RUNS}
    ${If} ${Silent}
      Quit
    ${EndIf}
    Abort "请先关闭 Tembrio，然后再卸载。"
  ${EndIf}

  !include "${FILES}.uninstall"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only an empty folder goes: anything the user put there (a portable data folder) stays.
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$DESKTOP\${APP}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; %APPDATA%\Tembrio, the index and the settings, stays as it is.
SectionEnd
