; calls.nsi: an installer, and the uninstaller it writes beside itself
; (calls-uninstall.exe), that make the velmora.nsh calls listed in calls.txt in
; their folder and write what each left to results.txt there, so that a test
; sees from outside what the macros gave the script, what they kept and what
; they showed in the details:
;
;   calls.txt    UTF-16LE, a CR LF after each line: "register PATH",
;                "unregister PATH", "registeruser PATH" or "unregisteruser PATH"
;   results.txt  UTF-16LE, a CR LF after each line: "CALL -> $VAR" for each
;                call, with " (error flag)" when the macro set the error flag,
;                " (registers changed)" or " (stack changed)" when it changed
;                a register or the stack, " (velmora.dll loaded)" when the
;                installer's process loaded a velmora.dll, " (plug-in
;                unloaded)" when NSIS freed VelmoraNsis.dll after the call
;                (it stays loaded for the run); then "detail: LINE"
;                for each line of the installer's details (none when it runs
;                silently, since it then shows none), then "completed"
;
;   string-size.txt  the installer's string size (NSIS_MAX_STRLEN): the
;                    most UTF-16 code units a string holds with its NUL
;
;   makensis -DOUTFILE=FILE [-DRECORD] [-DVAR=$N] calls.nsi
;
; With RECORD, the installer first loads call-recorder.dll from the folder
; that VELMORA_RECORDER_FOLDER names and starts it, so that its process's
; registry and shell calls are recorded (tests/support/CallRecording.h).
; VAR is the variable that each call's $VAR names, $R5 unless given; the
; line's result is what the macro left in it.
Unicode true
!include LogicLib.nsh
!include velmora.nsh

Name "velmora.nsh calls"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
AutoCloseWindow true
ShowInstDetails show
ShowUninstDetails show
Page instfiles
UninstPage instfiles

!ifndef VAR
  !define VAR $R5
!endif

; One call: PATH is the line from PREFIX_LENGTH on, $VAR is VAR. Set before
; it: the error flag, so that a clear flag afterwards is the macro's doing, a
; mark on the stack and a value in each register that calls.nsi does not use,
; so that a change to either shows; VAR's own value is kept in $R4 and put
; back after the call, once its result is in $R5.
!macro MakeCall _MACRO _PREFIX_LENGTH
  StrCpy $R3 $R2 "" ${_PREFIX_LENGTH}
  StrCpy $0 0
  StrCpy $1 1
  StrCpy $2 2
  StrCpy $3 3
  StrCpy $4 4
  StrCpy $5 5
  StrCpy $6 6
  StrCpy $7 7
  StrCpy $8 8
  StrCpy $9 9
  StrCpy $R6 R6
  StrCpy $R7 R7
  StrCpy $R8 R8
  StrCpy $R9 R9
  StrCpy $R4 ${VAR}
  Push "stack mark"
  SetErrors
  ${${_MACRO}} $R3 ${VAR}
  !if "${VAR}" != "$R5"
    StrCpy $R5 ${VAR}
    StrCpy ${VAR} $R4
  !endif
  StrCpy $R4 ""
  ${If} ${Errors}
    StrCpy $R4 " (error flag)"
  ${EndIf}
  ${IfNot} "$0$1$2$3$4$5$6$7$8$9$R6$R7$R8$R9" S== "0123456789R6R7R8R9"
    StrCpy $R4 "$R4 (registers changed)"
  ${EndIf}
  Pop $R3
  ${IfNot} $R3 S== "stack mark"
    StrCpy $R4 "$R4 (stack changed)"
  ${EndIf}
  System::Call 'kernel32::GetModuleHandleW(w "velmora.dll") p .R3'
  ${If} $R3 <> 0
    StrCpy $R4 "$R4 (velmora.dll loaded)"
  ${EndIf}
  System::Call 'kernel32::GetModuleHandleW(w "VelmoraNsis.dll") p .R3'
  ${If} $R3 = 0
    StrCpy $R4 "$R4 (plug-in unloaded)"
  ${EndIf}
  FileWriteUTF16LE $R1 "$R2 -> $R5$R4$\r$\n"
!macroend

; Each line of the details list (control 1016 of the page's dialog), as the
; installer shows it, read in its own process.
!macro WriteDetails
  FindWindow $R3 "#32770" "" $HWNDPARENT
  GetDlgItem $R3 $R3 1016
  ${If} $R3 <> 0
    SendMessage $R3 0x1004 0 0 $R4 ; LVM_GETITEMCOUNT
    System::Alloc 2048
    Pop $R6
    StrCpy $R5 0
    ${DoWhile} $R5 < $R4
      ; LVITEMW: mask LVIF_TEXT, the item, subitem 0, the text's room.
      System::Call '*(i 1, i R5, i 0, i 0, i 0, p R6, i 1024, i 0, p 0, i 0, i 0, i 0, p 0, p 0, i 0) p .R7'
      SendMessage $R3 0x1073 $R5 $R7 ; LVM_GETITEMTEXTW
      System::Call '*$R6(&w1024 .R8)'
      System::Free $R7
      ; In three writes, since a line may fill a string on its own.
      FileWriteUTF16LE $R1 "detail: "
      FileWriteUTF16LE $R1 $R8
      FileWriteUTF16LE $R1 "$\r$\n"
      IntOp $R5 $R5 + 1
    ${Loop}
    System::Free $R6
  ${EndIf}
!macroend

; Each line of calls.txt, its CR LF removed, goes to the macro that it names.
!macro MakeCalls
  !ifdef RECORD
    ReadEnvStr $R3 VELMORA_RECORDER_FOLDER
    System::Call 'kernel32::LoadLibraryW(w "$R3\call-recorder.dll") p .R3'
    System::Call 'kernel32::GetProcAddress(p R3, m "RecordCalls") p .R3'
    System::Call '::$R3() i'
  !endif
  FileOpen $R1 "$EXEDIR\string-size.txt" w
  FileWrite $R1 "${NSIS_MAX_STRLEN}"
  FileClose $R1
  FileOpen $R0 "$EXEDIR\calls.txt" r
  FileOpen $R1 "$EXEDIR\results.txt" w
  ${Do}
    ClearErrors
    FileReadUTF16LE $R0 $R2
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    StrCpy $R2 $R2 -2
    StrCpy $R3 $R2 9
    StrCpy $R4 $R2 11
    StrCpy $R6 $R2 13
    StrCpy $R7 $R2 15
    ${If} $R3 S== "register "
      !insertmacro MakeCall VelmoraRegister 9
    ${ElseIf} $R4 S== "unregister "
      !insertmacro MakeCall VelmoraUnregister 11
    ${ElseIf} $R6 S== "registeruser "
      !insertmacro MakeCall VelmoraRegisterUser 13
    ${ElseIf} $R7 S== "unregisteruser "
      !insertmacro MakeCall VelmoraUnregisterUser 15
    ${Else}
      FileWriteUTF16LE $R1 "$R2 -> not a call$\r$\n"
    ${EndIf}
  ${Loop}
  !insertmacro WriteDetails
  FileWriteUTF16LE $R1 "completed$\r$\n"
  FileClose $R1
  FileClose $R0
!macroend

Section
  WriteUninstaller "$EXEDIR\calls-uninstall.exe"
  !insertmacro MakeCalls
SectionEnd

; AutoCloseWindow closes the installer's window when it completes; the
; uninstaller's closes so only when its section says.
Section "Uninstall"
  SetAutoClose true
  !insertmacro MakeCalls
SectionEnd
