; The Windows installer: the three programs in Program Files, a Start-menu entry that starts
; sinov in the folder holding database.mdb (chosen here; a demo database is made there when it
; has none), and an uninstaller that leaves the database and the settings alone.
;
;   makensis -DVERSION=0.1.0 -DPROGRAMS=<folder with the .exe files> -DOUTFILE=<setup.exe> sinov.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "x64.nsh"

Name "sinov ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\sinov"
RequestExecutionLevel admin
ShowInstDetails show

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\sinov"

Var DataDir

!insertmacro MUI_PAGE_DIRECTORY
PageEx directory
  DirVar $DataDir
  DirText "database.mdb is kept in this folder; sinov starts there. If the folder has no database.mdb, a demo database is made in it." \
    "Folder for the database"
PageExEnd
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
  ; For all users: $DOCUMENTS is the public Documents, $APPDATA is %PROGRAMDATA%.
  SetShellVarContext all
  StrCpy $DataDir "$DOCUMENTS\sinov"
FunctionEnd

Section "sinov"
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}\sinov.exe"
  File "${PROGRAMS}\sinov-db.exe"
  File "${PROGRAMS}\sinov-admin.exe"

  ; The installation's settings file, made now by the administrator installing, so only
  ; administrators can change it (sinov-admin from an administrator's command prompt).
  CreateDirectory "$APPDATA\sinov"
  IfFileExists "$APPDATA\sinov\sinov.conf" +3
    FileOpen $0 "$APPDATA\sinov\sinov.conf" w
    FileClose $0

  CreateDirectory "$DataDir"
  ; Every user of the computer writes results into database.mdb and makes its journal beside
  ; it; a folder made here by the administrator would otherwise be theirs alone to change.
  ; BUILTIN\Users by its well-known SID, so the name's language does not matter.
  nsExec::ExecToLog 'icacls "$DataDir" /grant *S-1-5-32-545:(OI)(CI)M /T /Q'
  Pop $1
  StrCmp $1 0 +2
    DetailPrint "icacls could not give the computer's users write access to $DataDir ($1)"
  IfFileExists "$DataDir\database.mdb" have_database
    DetailPrint "Making a demo database in $DataDir"
    ExecWait '"$INSTDIR\sinov-db.exe" create "$DataDir\database.mdb" --demo' $0
    StrCmp $0 0 have_database
      MessageBox MB_ICONEXCLAMATION|MB_OK "The demo database could not be made in $DataDir (exit code $0)." /SD IDOK
  have_database:

  ; The shortcut starts sinov in the database's folder: sinov opens database.mdb there.
  SetOutPath "$DataDir"
  CreateDirectory "$SMPROGRAMS\sinov"
  CreateShortcut "$SMPROGRAMS\sinov\sinov.lnk" "$INSTDIR\sinov.exe"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "sinov"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DatabaseFolder" "$DataDir"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; The database, its journal and the settings stay: they are the school's data.
Section "Uninstall"
  Delete "$INSTDIR\sinov.exe"
  Delete "$INSTDIR\sinov-db.exe"
  Delete "$INSTDIR\sinov-admin.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\sinov\sinov.lnk"
  RMDir "$SMPROGRAMS\sinov"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
