; velmora.nsh: velmora.dll in Unicode NSIS 3 installers, without any C.
;
;   Unicode true
;   !include velmora.nsh
;   ${VelmoraRegister} PATH $VAR     registers the executable PATH
;   ${VelmoraUnregister} PATH $VAR   removes that registration again
;
; Both macros work in installer and uninstaller sections and functions. Each
; one builds velmora.dll into the installer, extracts it into $PLUGINSDIR,
; loads it with LoadLibraryW, calls ExtInit once, ExtSet with PATH (as UTF-16)
; and ExtShut through the exports' addresses, and frees it again before it
; ends: the library stays loaded from ExtInit to ExtShut, and nothing of it
; (no library handle, table or callback) outlives the macro, however the
; installer ends afterwards. The library keeps nothing from one call to the
; next but its table, so loading it for each macro loses nothing.
;
; Each macro changes $VAR and the error flag and nothing else: no other
; register, variable or stack entry (velmora.dll stays in $PLUGINSDIR, which
; the installer removes as it ends). The error flag is set when velmora.dll
; cannot be loaded, lacks an export or refuses the host table (then $VAR is
; 0), and cleared otherwise. Neither macro ever aborts the installer.
;
; The DLL built in is the one installed beside this file, bin\velmora.dll in
; the release. To build in another one, define VELMORA_DLL as its path before
; the !include. A VELMORA_DLL that names no file draws a warning from makensis,
; and the installer built all the same gets the error flag from each macro.

!ifndef VELMORA_NSH
!define VELMORA_NSH

!ifndef NSIS_UNICODE
  !error "velmora.nsh is for Unicode installers: put Unicode true before it"
!endif
!if ${NSIS_PTR_SIZE} != 4
  !error "velmora.dll is a 32-bit DLL: build a 32-bit installer (x86-unicode)"
!endif

!include LogicLib.nsh

!ifndef VELMORA_DLL
  !define VELMORA_DLL "${__FILEDIR__}\..\..\..\bin\velmora.dll"
!endif

!define VelmoraRegister "!insertmacro VelmoraRegister"
!define VelmoraUnregister "!insertmacro VelmoraUnregister"

; ${VelmoraRegister} PATH $VAR
; Registers PATH through velmora.dll with advapi32's own registry functions as
; the host table (RegCreateKeyExW, RegOpenKeyExW, RegSetValueExW,
; RegQueryValueExW, two null entries, RegCloseKey): under HKEY_LOCAL_MACHINE,
; in the installer's registry view, as the library writes it. $VAR is 1 when
; the library accepted PATH (it holds "pavex.exe" or "kestrelix.exe"), 0 when
; it refused it and wrote nothing. Like ExtSet, 1 does not say that the
; registry took every value: an installer without administrator rights writes
; nothing under HKEY_LOCAL_MACHINE.
!macro VelmoraRegister _PATH _VAR
  !insertmacro _VelmoraRun Register `${_PATH}`
  Pop ${_VAR}
!macroend

; ${VelmoraUnregister} PATH $VAR
; Removes the App Paths key that registering PATH wrote, and only while its
; default value is still PATH (REG_SZ, in any letter case, as Windows compares
; file names), so that another program registered under the same name since is
; left alone. The key is the one the library itself names for PATH: ExtSet
; runs with a table whose CreateKey and OpenKey entries note the key they are
; asked for and answer failure, so nothing is written. $VAR is 1 when the key
; was removed (and the shell is told, as after a registration), 0 when there
; was none to remove, it registers something else, the registry refused, or
; the library refused PATH.
!macro VelmoraUnregister _PATH _VAR
  !insertmacro _VelmoraRun Unregister `${_PATH}`
  Pop ${_VAR}
!macroend

; The shared body: PATH in $0, the registers it uses saved first and restored
; last; it leaves $VAR's value on the stack. $1: the result; $2: 1 while the
; library is not usable; $3: velmora.dll; $4, $5, $6: ExtInit, ExtSet,
; ExtShut; $7: advapi32.dll; $8: the host table.
!macro _VelmoraRun _MODE _PATH
  Push `${_PATH}`
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  StrCpy $1 0
  StrCpy $2 1
  InitPluginsDir
  ; Extracted quietly, as NSIS extracts its plug-ins.
  SetDetailsPrint none
  File /nonfatal "/oname=$PLUGINSDIR\velmora.dll" "${VELMORA_DLL}"
  SetDetailsPrint lastused
  System::Call 'kernel32::LoadLibraryW(w "$PLUGINSDIR\velmora.dll") p .r3'
  ${If} $3 <> 0
    System::Call 'kernel32::GetProcAddress(p r3, m "ExtInit") p .r4'
    System::Call 'kernel32::GetProcAddress(p r3, m "ExtSet") p .r5'
    System::Call 'kernel32::GetProcAddress(p r3, m "ExtShut") p .r6'
    ${If} $4 <> 0
    ${AndIf} $5 <> 0
    ${AndIf} $6 <> 0
      System::Call 'kernel32::LoadLibraryW(w "advapi32.dll") p .r7'
      !insertmacro _VelmoraSet${_MODE}
      System::Call '::$6() i'
      System::Call 'kernel32::FreeLibrary(p r7)'
    ${EndIf}
    System::Call 'kernel32::FreeLibrary(p r3)'
  ${EndIf}
  !if ${_MODE} == Unregister
    ${If} $1 = 1
      !insertmacro _VelmoraRemoveKey
    ${EndIf}
  !endif
  ClearErrors
  ${If} $2 = 1
    SetErrors
  ${EndIf}
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Exch $1
  Exch
  Pop $0
!macroend

; The address of advapi32's function NAME in $9.
!macro _VelmoraRegistryFunction _NAME
  System::Call 'kernel32::GetProcAddress(p r7, m "${_NAME}") p .r9'
!macroend

; ExtInit with the real registry's table, then ExtSet(PATH): $1 its result.
!macro _VelmoraSetRegister
  !insertmacro _VelmoraRegistryFunction RegCreateKeyExW
  StrCpy $R2 $9
  !insertmacro _VelmoraRegistryFunction RegOpenKeyExW
  StrCpy $R3 $9
  !insertmacro _VelmoraRegistryFunction RegSetValueExW
  StrCpy $R4 $9
  !insertmacro _VelmoraRegistryFunction RegQueryValueExW
  StrCpy $R5 $9
  !insertmacro _VelmoraRegistryFunction RegCloseKey
  System::Call '*(p R2, p R3, p R4, p R5, p 0, p 0, p r9) p .r8'
  System::Call '::$4(p r8) i .r9'
  ${If} $9 <> 0
    StrCpy $2 0
    System::Call '::$5(w r0) i .r1'
  ${EndIf}
  System::Free $8
!macroend

; ExtInit with the probe table, then ExtSet(PATH): $1 its result, $9 the key
; that the library asked OpenKey for, to write PATH's values there, or "" when
; it asked for none. CreateKey and OpenKey are callbacks: while ExtSet runs,
; each call of either comes back here as a return from System::Call, with the
; callback's mark in $R3 (CreateKey) or $R4 (OpenKey) and OpenKey's subkey in
; $R2, and the callback's System::Call resumes ExtSet with the result pushed, 5
; (ERROR_ACCESS_DENIED), so no key is ever opened. The library then calls no
; other entry; advapi32's SetValue, QueryValue and CloseKey fill them, so that
; ExtSet finds every entry it needs set.
!macro _VelmoraSetUnregister
  System::Get '(p, w, i, p, i, i, p, p, p) i s R3'
  Pop $R5
  System::Get '(p, w .R2, i, i, p) i s R4'
  Pop $R6
  !insertmacro _VelmoraRegistryFunction RegSetValueExW
  StrCpy $R2 $9
  !insertmacro _VelmoraRegistryFunction RegQueryValueExW
  StrCpy $R3 $9
  !insertmacro _VelmoraRegistryFunction RegCloseKey
  System::Call '*(k R5, k R6, p R2, p R3, p 0, p 0, p r9) p .r8'
  System::Call '::$4(p r8) i .r9'
  ${If} $9 <> 0
    StrCpy $2 0
    StrCpy $9 ""
    StrCpy $R3 ""
    StrCpy $R4 ""
    System::Call '::$5(w r0) i .r1'
    ${Do}
      ${If} $R3 != ""
        StrCpy $R3 ""
        Push 5
        System::Call $R5
      ${ElseIf} $R4 != ""
        StrCpy $R4 ""
        StrCpy $9 $R2
        Push 5
        System::Call $R6
      ${Else}
        ${Break}
      ${EndIf}
    ${Loop}
  ${EndIf}
  System::Free $8
  System::Free $R5
  System::Free $R6
!macroend

; Removes HKEY_LOCAL_MACHINE\$9 while its default value is the REG_SZ text $0:
; $1 1 when it did, else 0. The value is read into room for 261 code units, one
; more than the longest path with its NUL, so a longer value cannot pass for
; PATH. It is PATH when its code units, less one final NUL, are as many as
; PATH's and equal to them ordinally, ignoring case, as Windows compares file
; names (CompareStringOrdinal with bIgnoreCase TRUE answers CSTR_EQUAL, 2).
!macro _VelmoraRemoveKey
  StrCpy $1 0
  ${If} $9 != ""
    System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w r9, i 0, i 1, *p 0 r3) i .r4'
    ${If} $4 = 0
      System::Alloc 522
      Pop $5
      System::Call 'advapi32::RegQueryValueExW(p r3, w "", p 0, *i 0 r6, p r5, *i 522 r7) i .r4'
      System::Call 'advapi32::RegCloseKey(p r3)'
      IntOp $7 $7 / 2
      StrLen $8 $0
      IntOp $R2 $8 + 1
      ${If} $4 = 0
      ${AndIf} $6 = 1
      ${AndIf} $7 >= $8
      ${AndIf} $7 <= $R2
        System::Call '*$5(&w$7 .R3)'
        System::Call 'kernel32::CompareStringOrdinal(w R3, i -1, w r0, i -1, i 1) i .r4'
        ${If} $4 = 2
          System::Call 'advapi32::RegDeleteKeyW(p 0x80000002, w r9) i .r4'
          ${If} $4 = 0
            StrCpy $1 1
            System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Free $5
    ${EndIf}
  ${EndIf}
!macroend

!endif
