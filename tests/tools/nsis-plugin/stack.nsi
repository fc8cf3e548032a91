; stack.nsi: a silent installer that calls VelmoraNsis.dll's verbs directly, as
; NSIS scripts call a plug-in, in the idioms that scripts use after a call,
; and then pops every entry down to a mark of its own. What it pops, entry by
; entry, goes to stack.txt beside it (UTF-16LE, a CR LF after each line):
;
;   string size N        the installer's string size (NSIS_MAX_STRLEN)
;   IDIOM                the name of each idiom, then
;   $V: TEXT             what the idiom left in a variable of its own, if any
;   entry: TEXT          each entry popped, the top first, down to the mark
;
; Its one parameter chooses the calls: "idioms" (all below but the per-user
; ones), "registeruser" or "unregisteruser".
;
;   makensis -DPLUGINS=FOLDER -DOUTFILE=FILE [-XTarget amd64-unicode] stack.nsi
;
; PLUGINS is the release's share\velmora\nsis\Plugins, with a folder for each
; target.
Unicode true
!addplugindir /x86-unicode "${PLUGINS}\x86-unicode"
!addplugindir /amd64-unicode "${PLUGINS}\amd64-unicode"
!include LogicLib.nsh
!include FileFunc.nsh

Name "VelmoraNsis.dll called directly"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SilentInstall silent

!define PAVEX "C:\Program Files\Pavex Tools\pavex.exe"

Var Out

; One line of stack.txt, written in three parts, since TEXT may fill a string
; on its own.
!macro WriteLine _BEGIN _TEXT
  FileWriteUTF16LE $Out "${_BEGIN}"
  FileWriteUTF16LE $Out "${_TEXT}"
  FileWriteUTF16LE $Out "$\r$\n"
!macroend

; Pops every entry down to the mark, which the idiom pushed first, and writes
; each one.
!macro PopToMark
  ${Do}
    Pop $R9
    !insertmacro WriteLine "entry: " $R9
  ${LoopUntil} $R9 S== "mark"
!macroend

Section
  ${GetParameters} $R0
  FileOpen $Out "$EXEDIR\stack.txt" w
  !insertmacro WriteLine "string size " "${NSIS_MAX_STRLEN}"
  ${If} $R0 S== "idioms"
    ; The result exchanged for a variable that holds the path.
    !insertmacro WriteLine "" "Exch"
    Push mark
    Push "the script's own"
    StrCpy $0 "${PAVEX}"
    VelmoraNsis::Register $0
    Exch $0
    !insertmacro WriteLine "$$0: " $0
    !insertmacro PopToMark

    ; The result exchanged with the second line below it.
    !insertmacro WriteLine "" "Exch 2"
    Push mark
    VelmoraNsis::Unregister "${PAVEX}"
    Exch 2
    !insertmacro PopToMark

    ; The answer popped into variables, over entries of the script's own.
    !insertmacro WriteLine "" "Pop"
    Push mark
    Push "first"
    Push "second"
    VelmoraNsis::Register "C:\Tools\other.exe"
    Pop $1
    Pop $2
    Pop $3
    !insertmacro WriteLine "$$1: " $1
    !insertmacro WriteLine "$$2: " $2
    !insertmacro WriteLine "$$3: " $3
    !insertmacro PopToMark

    ; A path that fills most of a string, and its line, which is longer than
    ; a string, exchanged for the path.
    !insertmacro WriteLine "" "long"
    StrCpy $0 "C:\"
    IntOp $1 ${NSIS_MAX_STRLEN} - 24
    ${For} $2 1 $1
      StrCpy $0 "$0d"
    ${Next}
    StrCpy $0 "$0\pavex.exe"
    Push mark
    VelmoraNsis::Register $0
    Exch $0
    !insertmacro WriteLine "$$0: " $0
    !insertmacro PopToMark
  ${ElseIf} $R0 S== "registeruser"
    !insertmacro WriteLine "" "RegisterUser"
    Push mark
    VelmoraNsis::RegisterUser "${PAVEX}"
    !insertmacro PopToMark
  ${ElseIf} $R0 S== "unregisteruser"
    !insertmacro WriteLine "" "UnregisterUser"
    Push mark
    VelmoraNsis::UnregisterUser "${PAVEX}"
    !insertmacro PopToMark
  ${EndIf}
  FileClose $Out
SectionEnd
