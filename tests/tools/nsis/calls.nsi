; calls.nsi: an installer, and the uninstaller it writes beside itself
; (calls-uninstall.exe), that make the velmora.nsh calls listed in calls.txt in
; their folder and write what each left to results.txt there, so that a test
; sees from outside what the macros gave the script and what they kept:
;
;   calls.txt    UTF-16LE, a CR LF after each line: "register PATH" or
;                "unregister PATH"
;   results.txt  UTF-16LE, a CR LF after each line: "CALL -> $VAR" for each
;                call, with " (error flag)" when the macro set the error flag,
;                " (registers changed)" or " (stack changed)" when it changed
;                a register or the stack, " (velmora.dll still loaded)" when
;                it left the library loaded, then "completed" once the
;                installer got to its end
;
;   makensis -DOUTFILE=FILE [-DVELMORA_DLL=FILE] calls.nsi
Unicode true
!include LogicLib.nsh
!include velmora.nsh

Name "velmora.nsh calls"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
Page instfiles
UninstPage instfiles

; One call: PATH is the line from PREFIX_LENGTH on, $VAR is $R5. Set before
; it: the error flag, so that a clear flag afterwards is the macro's doing, a
; mark on the stack and a value in each register that calls.nsi does not use,
; so that a change to either shows.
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
  Push "stack mark"
  SetErrors
  ${${_MACRO}} $R3 $R5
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
    StrCpy $R4 "$R4 (velmora.dll still loaded)"
  ${EndIf}
  FileWriteUTF16LE $R1 "$R2 -> $R5$R4$\r$\n"
!macroend

; Each line of calls.txt, its CR LF removed, goes to the macro that it names.
!macro MakeCalls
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
    ${If} $R3 S== "register "
      !insertmacro MakeCall VelmoraRegister 9
    ${ElseIf} $R4 S== "unregister "
      !insertmacro MakeCall VelmoraUnregister 11
    ${Else}
      FileWriteUTF16LE $R1 "$R2 -> not a call$\r$\n"
    ${EndIf}
  ${Loop}
  FileWriteUTF16LE $R1 "completed$\r$\n"
  FileClose $R1
  FileClose $R0
!macroend

Section
  WriteUninstaller "$EXEDIR\calls-uninstall.exe"
  !insertmacro MakeCalls
SectionEnd

Section "Uninstall"
  !insertmacro MakeCalls
SectionEnd
