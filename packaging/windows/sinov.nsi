; The Windows installer: the three programs in Program Files, a Start-menu entry that starts
; sinov, where the data is (chosen here: a folder holding database.mdb, where a demo database is
; made when it has none, or the school's PostgreSQL server), and an uninstaller that leaves the
; database and the settings alone.
;
;   makensis -DVERSION=0.1.0 -DPROGRAMS=<folder with the .exe files> -DOUTFILE=<setup.exe> sinov.nsi
;
; Silently: setup.exe /S [/SERVER=URI] [/D=folder]; /SERVER takes the rest of the command line
; up to " /" (a URI holds slashes itself), or a "quoted" value (a key=value string).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "x64.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "sinov ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\sinov"
RequestExecutionLevel admin
ShowInstDetails show

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\sinov"

Var DataDir
Var UseServer  ; 1: the school's server, at $Server; 0: database.mdb in $DataDir
Var Server
Var FolderChoice
Var ServerChoice
Var ServerField

!insertmacro MUI_PAGE_DIRECTORY
Page custom DataPage DataPageLeave
PageEx directory
  PageCallbacks SkipForServer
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
  ; A computer already on a server stays on it (an upgrade), unless told otherwise.
  StrCpy $UseServer 0
  ReadINIStr $Server "$APPDATA\sinov\sinov.conf" "database" "server"
  StrCpy $0 $Server 1
  StrCpy $1 $Server "" -1
  ${If} $0 == '"'
  ${AndIf} $1 == '"'
    StrCpy $Server $Server -1 1
  ${EndIf}
  ${If} $Server != ""
    StrCpy $UseServer 1
  ${EndIf}
  Call ReadServerOption
FunctionEnd

; /SERVER=VALUE from the command line into $Server.
Function ReadServerOption
  ${GetParameters} $R0
  StrLen $R2 $R0
  StrCpy $R1 0
  ${Do}
    ${If} $R1 >= $R2
      Return
    ${EndIf}
    StrCpy $R3 $R0 8 $R1
    ${IfThen} $R3 == "/SERVER=" ${|} ${ExitDo} ${|}
    IntOp $R1 $R1 + 1
  ${Loop}
  IntOp $R1 $R1 + 8
  StrCpy $R4 $R0 "" $R1
  StrCpy $R3 $R4 1
  StrCpy $R7 " /"  ; what ends the value
  ${If} $R3 == '"'
    StrCpy $R4 $R4 "" 1
    StrCpy $R7 '"'
  ${EndIf}
  StrLen $R6 $R7
  StrLen $R2 $R4
  StrCpy $R5 0
  ${DoWhile} $R5 < $R2
    StrCpy $R3 $R4 $R6 $R5
    ${IfThen} $R3 == $R7 ${|} ${ExitDo} ${|}
    IntOp $R5 $R5 + 1
  ${Loop}
  StrCpy $Server $R4 $R5
  StrCpy $UseServer 1
FunctionEnd

Function DataPage
  !insertmacro MUI_HEADER_TEXT "Where the data is" "A folder with database.mdb, or the school's PostgreSQL server."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 0 100% 12u "A folder with database.mdb, on this computer or a shared folder (chosen next)"
  Pop $FolderChoice
  ${NSD_CreateRadioButton} 0 22u 100% 12u "The school's PostgreSQL server, at this connection URI:"
  Pop $ServerChoice
  ${NSD_CreateText} 12u 38u -12u 12u "$Server"
  Pop $ServerField
  ${NSD_CreateLabel} 12u 56u -12u 72u "For example postgresql://sinov@server.school/sinov?sslmode=verify-full (no password in it). Each Windows user who runs sinov needs the role's password in %APPDATA%\postgresql\pgpass.conf and, for sslmode=verify-full, the certificate of the authority that signed the server's certificate in %APPDATA%\postgresql\root.crt; the README says how."
  Pop $0
  ${If} $UseServer == 1
    ${NSD_Check} $ServerChoice
  ${Else}
    ${NSD_Check} $FolderChoice
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function DataPageLeave
  ${NSD_GetState} $ServerChoice $0
  ${If} $0 == ${BST_CHECKED}
    ${NSD_GetText} $ServerField $Server
    ${If} $Server == ""
      MessageBox MB_ICONEXCLAMATION|MB_OK "Enter the server's connection URI, or choose a folder."
      Abort
    ${EndIf}
    StrCpy $UseServer 1
  ${Else}
    StrCpy $UseServer 0
  ${EndIf}
FunctionEnd

; The database folder is asked for only when the data is in a file.
Function SkipForServer
  ${If} $UseServer == 1
    Abort
  ${EndIf}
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

  ; sinov-admin writes the server setting (or clears it), so the setting is checked and stored
  ; exactly as from the command line.
  ${If} $UseServer == 1
    DetailPrint "sinov opens the server $Server"
    nsExec::ExecToLog '"$INSTDIR\sinov-admin.exe" server "$Server"'
  ${Else}
    nsExec::ExecToLog '"$INSTDIR\sinov-admin.exe" server --none'
  ${EndIf}
  Pop $0
  ${If} $0 != 0
    MessageBox MB_ICONSTOP|MB_OK "sinov-admin could not store where the data is (exit code $0); the details above say why. Nothing was installed." /SD IDOK
    Delete "$INSTDIR\sinov.exe"
    Delete "$INSTDIR\sinov-db.exe"
    Delete "$INSTDIR\sinov-admin.exe"
    RMDir "$INSTDIR"
    SetErrorLevel 2
    Abort
  ${EndIf}

  ${If} $UseServer == 1
    Goto data_ready
  ${EndIf}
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
  data_ready:

  ; The shortcut starts sinov in the database's folder: sinov opens database.mdb there.
  ${If} $UseServer == 1
    SetOutPath "$DOCUMENTS"
  ${Else}
    SetOutPath "$DataDir"
  ${EndIf}
  CreateDirectory "$SMPROGRAMS\sinov"
  CreateShortcut "$SMPROGRAMS\sinov\sinov.lnk" "$INSTDIR\sinov.exe"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "sinov"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ${If} $UseServer == 0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DatabaseFolder" "$DataDir"
  ${EndIf}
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
