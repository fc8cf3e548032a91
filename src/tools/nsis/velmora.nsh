; velmora.nsh: velmora in Unicode NSIS 3 installers, through its plug-in,
; VelmoraNsis.dll.
;
;   Unicode true
;   !include velmora.nsh
;   ${VelmoraRegister} PATH $VAR         registers the executable PATH
;   ${VelmoraUnregister} PATH $VAR       removes that registration again
;   ${VelmoraRegisterUser} PATH $VAR     registers PATH for the current user
;   ${VelmoraUnregisterUser} PATH $VAR   removes that registration again
;
; The macros work in installer and uninstaller sections and functions. Each
; calls the plug-in, which NSIS extracts into $PLUGINSDIR once per run, and
; shows in the installer's details (DetailPrint) what happened, in one line
; (more when a value was not written for several reasons), such as
;
;   registered: C:\Program Files\Pavex\pavex.exe
;   not written: C:\Program Files\Pavex\pavex.exe: HKEY_LOCAL_MACHINE\...
;   advice: ... (after the registry refused access: what to do)
;
; velmora's own units are in the plug-in: nothing else is built into the
; installer or loaded.
;
; Each macro changes $VAR and the error flag and nothing else: no other
; register, variable or stack entry. It never aborts the installer.
;
;   $VAR of ${VelmoraRegister}: 1 when the library accepted PATH (it holds
;   "pavex.exe" or "kestrelix.exe"), 0 when it refused it and wrote nothing.
;   The error flag is set when PATH was accepted but not written (an installer
;   without administrator rights writes nothing under HKEY_LOCAL_MACHINE), or
;   when memory ran out (then $VAR is 0); it is cleared otherwise.
;
;   $VAR of ${VelmoraUnregister}: 1 when the key was removed (and the shell
;   told), 0 when there was none to remove, it registers something else, the
;   registry refused, or the library refused PATH. The error flag is set when
;   the registry refused the removal, or memory ran out; cleared otherwise.
;
; The per-user forms do the same under HKEY_CURRENT_USER, for installers with
; RequestExecutionLevel user; a per-user registration is removed with
; ${VelmoraUnregisterUser}.
;
; The plug-in's calls are made in the installer's own registry view: SetRegView
; changes only NSIS's own registry instructions. App Paths is one key for both
; views, so the 64-bit shell finds what a 32-bit installer registers.
;
; The plug-in is found beside this file, in Plugins\x86-unicode\ for an
; x86-unicode installer and Plugins\amd64-unicode\ for an amd64-unicode one
; (Target amd64-unicode): the release's share\velmora\nsis\Plugins\ holds both.
; VELMORA_DLL, which chose the velmora.dll to build in before there was a
; plug-in, no longer matters: a script that defines it builds all the same.

!ifndef VELMORA_NSH
!define VELMORA_NSH

!ifndef NSIS_UNICODE
  !error "velmora.nsh is for Unicode installers: put Unicode true before it"
!endif
!if ${NSIS_PTR_SIZE} > 4
  !define _VELMORA_PLUGINS amd64-unicode
!else
  !define _VELMORA_PLUGINS x86-unicode
!endif
!if ! /FileExists "${__FILEDIR__}\Plugins\${_VELMORA_PLUGINS}\VelmoraNsis.dll"
  !error "velmora.nsh: there is no ${_VELMORA_PLUGINS} plug-in beside it (Plugins\${_VELMORA_PLUGINS}\VelmoraNsis.dll): include the velmora.nsh of an unpacked release, which has the plug-ins"
!endif
!addplugindir /${_VELMORA_PLUGINS} "${__FILEDIR__}\Plugins\${_VELMORA_PLUGINS}"

!include LogicLib.nsh

!define VelmoraRegister "!insertmacro _VelmoraCall Register"
!define VelmoraUnregister "!insertmacro _VelmoraCall Unregister"
!define VelmoraRegisterUser "!insertmacro _VelmoraCall RegisterUser"
!define VelmoraUnregisterUser "!insertmacro _VelmoraCall UnregisterUser"

; Calls VelmoraNsis::FUNCTION with PATH, shows its lines in the details and
; puts its result in $VAR. The plug-in pops PATH and pushes, from the top, the
; result, the number of lines and the lines; it sets the error flag, which is
; cleared first. $0, $1 and $2 are saved before the call (PATH and $VAR may
; name them) and restored after it: $0 holds the result, $1 the lines still to
; show, $2 each line.
!macro _VelmoraCall _FUNCTION _PATH _VAR
  Push $0
  Push $1
  Push $2
  ClearErrors
  VelmoraNsis::${_FUNCTION} `${_PATH}`
  Pop $0
  Pop $1
  ${DoWhile} $1 > 0
    Pop $2
    DetailPrint $2
    IntOp $1 $1 - 1
  ${Loop}
  Pop $2
  Pop $1
  Exch $0
  Pop ${_VAR}
!macroend

!endif
