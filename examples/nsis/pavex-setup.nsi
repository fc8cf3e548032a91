; pavex-setup.nsi: installs pavex.exe and registers it through velmora, so
; that the shell starts it by its App Paths name, pavex6.exe; the uninstaller
; removes the registration again.
;
; As it is, it installs for all users (as administrator) into the programs'
; folder of its own architecture: pavex-setup-x86.exe, or, built with
; "-XTarget amd64-unicode", the 64-bit pavex-setup-amd64.exe. Built with
; -DPER_USER, it installs for the current user only, which needs no
; administrator: pavex-user-setup-x86.exe (or -amd64.exe).
Unicode true
!include LogicLib.nsh
!include velmora.nsh

Name "Pavex"
!ifdef PER_USER
  ; The user's own programs folder, and the registration under
  ; HKEY_CURRENT_USER: neither needs elevation.
  OutFile "pavex-user-setup-${NSIS_CPU}.exe"
  InstallDir "$LOCALAPPDATA\Programs\Pavex Tools"
  RequestExecutionLevel user
!else
  OutFile "pavex-setup-${NSIS_CPU}.exe"
  !if ${NSIS_PTR_SIZE} > 4
    InstallDir "$PROGRAMFILES64\Pavex Tools"
  !else
    InstallDir "$PROGRAMFILES\Pavex Tools"
  !endif
  RequestExecutionLevel admin
!endif

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetOutPath "$INSTDIR"
  File "pavex.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
!ifdef PER_USER
  ${VelmoraRegisterUser} "$INSTDIR\pavex.exe" $0
!else
  ${VelmoraRegister} "$INSTDIR\pavex.exe" $0
!endif
  ; $0 is 0 when velmora refused the path, and the error flag is set when the
  ; registry did not take it: either way, the line above says why.
  ${If} $0 = 0
  ${OrIf} ${Errors}
    DetailPrint "pavex6.exe is not registered: the line above says why"
  ${EndIf}
SectionEnd

Section "Uninstall"
!ifdef PER_USER
  ${VelmoraUnregisterUser} "$INSTDIR\pavex.exe" $0
!else
  ${VelmoraUnregister} "$INSTDIR\pavex.exe" $0
!endif
  Delete "$INSTDIR\pavex.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
