; pavex-setup.nsi: installs pavex.exe and registers it through velmora, so
; that the shell starts it by its App Paths name, pavex6.exe; the uninstaller
; removes the registration again.
Unicode true
!include LogicLib.nsh
!include velmora.nsh

Name "Pavex"
OutFile "pavex-setup.exe"
InstallDir "$PROGRAMFILES\Pavex Tools"
RequestExecutionLevel admin

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetOutPath "$INSTDIR"
  File "pavex.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${VelmoraRegister} "$INSTDIR\pavex.exe" $0
  ${If} ${Errors}
    DetailPrint "pavex6.exe is not registered: the line above says why"
  ${EndIf}
SectionEnd

Section "Uninstall"
  ${VelmoraUnregister} "$INSTDIR\pavex.exe" $0
  Delete "$INSTDIR\pavex.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
