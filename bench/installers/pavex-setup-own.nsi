; pavex-setup-own.nsi: examples/nsis/pavex-setup.nsi as it would be without
; velmora, writing the registration's two values itself (and deleting the key
; on removal), for scripts/bench-installers to weigh the two against each
; other. Built as the example is, for x86-unicode or amd64-unicode.
Unicode true
!include LogicLib.nsh

Name "Pavex"
OutFile "pavex-setup-own-${NSIS_CPU}.exe"
!if ${NSIS_PTR_SIZE} > 4
  InstallDir "$PROGRAMFILES64\Pavex Tools"
!else
  InstallDir "$PROGRAMFILES\Pavex Tools"
!endif
RequestExecutionLevel admin

!define KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\pavex6.exe"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetOutPath "$INSTDIR"
  File "pavex.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${KEY}" "" "$INSTDIR\pavex.exe"
  WriteRegStr HKLM "${KEY}" "Path" "$INSTDIR"
  ${If} ${Errors}
    DetailPrint "pavex6.exe is not registered"
  ${EndIf}
SectionEnd

Section "Uninstall"
  DeleteRegKey HKLM "${KEY}"
  Delete "$INSTDIR\pavex.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
