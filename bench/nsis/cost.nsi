; cost.nsi: what velmora costs an NSIS installer, side by side with what the
; installer would do itself, in one run: ROUNDS rounds of CALLS calls, each
; call in turn ${VelmoraRegister}, the installer's own registration (its two
; writes, WriteRegStr of the default value and of Path, and one
; SHChangeNotify through the System plug-in), ${VelmoraUnregister}, and the
; installer's own removal (DeleteRegKey and one SHChangeNotify). Each is timed
; with QueryPerformanceCounter, and its ticks written to times.txt beside the
; installer ("ROUND WHAT TICKS", after a first line "frequency TICKS"), for
; scripts/bench-nsis to take the medians of.
;
;   makensis -DOUTFILE=FILE [-DROUNDS=6] [-DCALLS=40] cost.nsi
Unicode true
!include LogicLib.nsh
!include velmora.nsh

!ifndef ROUNDS
  !define ROUNDS 6
!endif
!ifndef CALLS
  !define CALLS 40
!endif
!define APP_PATHS "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths"
!define FOLDER "C:\Program Files\Pavex"

Name "velmora cost"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SilentInstall silent

; The ticks since $R0 as "ROUND WHAT TICKS" in times.txt.
!macro Took _WHAT
  System::Call 'kernel32::QueryPerformanceCounter(*l .R1)'
  System::Int64Op $R1 - $R0
  Pop $R1
  FileWrite $R9 "$R7 ${_WHAT} $R1$\n"
!macroend

!macro Start
  System::Call 'kernel32::QueryPerformanceCounter(*l .R0)'
!macroend

Section
  FileOpen $R9 "$EXEDIR\times.txt" w
  System::Call 'kernel32::QueryPerformanceFrequency(*l .R1)'
  FileWrite $R9 "frequency $R1$\n"
  ${For} $R7 1 ${ROUNDS}
    ${For} $R8 1 ${CALLS}
      !insertmacro Start
      ${VelmoraRegister} "${FOLDER}\pavex.exe" $0
      !insertmacro Took velmora-register

      !insertmacro Start
      WriteRegStr HKLM "${APP_PATHS}\pavex-own.exe" "" "${FOLDER}\pavex-own.exe"
      WriteRegStr HKLM "${APP_PATHS}\pavex-own.exe" "Path" "${FOLDER}"
      System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
      !insertmacro Took own-register

      !insertmacro Start
      ${VelmoraUnregister} "${FOLDER}\pavex.exe" $0
      !insertmacro Took velmora-unregister

      !insertmacro Start
      DeleteRegKey HKLM "${APP_PATHS}\pavex-own.exe"
      System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
      !insertmacro Took own-unregister
    ${Next}
  ${Next}
  FileClose $R9
SectionEnd
