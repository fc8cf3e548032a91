; velmora.iss: velmora in Inno Setup 6 scripts, without any C.
;
;   #include "velmora.iss"
;   VelmoraRegister(Path)      registers the executable Path
;   VelmoraUnregister(Path)    removes that registration again
;   VelmoraError               why the last call could not use velmora-inno.dll
;
; All three work in Setup and in Uninstall, from any event function. They
; never raise an exception, never show a message and never abort: what to do
; about False is the script's choice. Each call writes what happened to the
; setup or uninstall log (/LOG), one "velmora: " line for each line that
; velmora-inno.dll gives: what it registered, refused or removed, why not, and
; what to do.
;
; The work is velmora-inno.dll's, whose entries run velmora's registration
; core (the library's units are linked into it): the rules of acceptance,
; the length limit, the read-back and the removal rule are all there. What is
; left here is Inno Setup's part: where the DLL lives, when it is loaded, the
; root of the install mode and the log.
;
; The setup carries velmora-inno.dll, the one of the release that holds this
; file (bin\velmora-inno.dll, three folders up) unless VelmoraDll names
; another before the #include (or ISCC /DVelmoraDll=FILE), and installs it
; into {app} for the uninstaller. Setup loads it through its files: prefix,
; from {tmp}, where Setup extracts it at the first call; the uninstaller copies
; {app}\velmora-inno.dll into its own {tmp} as it starts and loads that copy,
; so that the calls work in any uninstall event function, after {app} is
; removed too, and nothing holds the file in {app}. The DLL stays loaded from
; the first call to the end of Setup or the uninstaller, which unloads it
; before {tmp} is removed, so nothing of it is left behind. That takes Inno
; Setup's defaults CreateAppDir=yes and Uninstallable=yes: with
; CreateAppDir=no, {app} is {win}, and velmora-inno.dll would be installed
; into the Windows folder and removed from there by the uninstaller, even when
; another program had put it there; with Uninstallable=no it would stay in
; {app} for good. The compiler stops with an error for either when [Setup]
; comes before the #include (ISPP sees only the settings above it); otherwise
; nothing checks them.
;
; VelmoraRegister's True says that the library accepted Path, not that the
; registry took the values: its log says which, "registered" when the key
; holds Path afterwards and "not written" when it does not.
;
; In administrative install mode the registration is under
; HKEY_LOCAL_MACHINE; in non administrative install mode
; (PrivilegesRequired=lowest, or the user's choice) under HKEY_CURRENT_USER,
; which needs no administrator.

#ifndef VelmoraIss
#define VelmoraIss

; Whether a [Setup] setting above the #include is literally off.
#define VelmoraSettingOff(str Name) \
  Local[0] = LowerCase(SetupSetting(Name)), \
  Local[0] == "no" || Local[0] == "false" || Local[0] == "0"
#if VelmoraSettingOff("CreateAppDir")
  #error velmora.iss needs CreateAppDir=yes, the default: it installs velmora-inno.dll into {app} for the uninstaller, and with CreateAppDir=no {app} is the Windows folder; remove the CreateAppDir line
#endif
#if VelmoraSettingOff("Uninstallable")
  #error velmora.iss needs Uninstallable=yes, the default: it installs velmora-inno.dll into {app} for the uninstaller, and without one nothing removes it; remove the Uninstallable line
#endif

#ifndef VelmoraDll
  #define VelmoraDll AddBackslash(ExtractFileDir(__PATHFILENAME__)) + "..\..\..\bin\velmora-inno.dll"
#endif

[Files]
Source: "{#VelmoraDll}"; DestDir: "{app}"; DestName: "velmora-inno.dll"; Flags: ignoreversion

[Code]
const
  // What velmora-inno.dll's VelmoraInnoRegister and VelmoraInnoUnregister
  // answer (InnoEntries.h): those that the functions here tell apart.
  VelmoraRegistered = 0;
  VelmoraNotWritten = 1;
  VelmoraUnregistered = 5;

var
  VelmoraLastError: String;

// velmora-inno.dll's entries: stdcall, the path as UTF-16, the flags and the
// results 32-bit. Setup's are loaded through the files: prefix; the
// uninstaller's from the copy in its {tmp}.
function VelmoraSetupRegister(Path: String;
  PerUser, Uninstaller: Integer): Integer;
  external 'VelmoraInnoRegister@files:velmora-inno.dll stdcall setuponly delayload';
function VelmoraSetupUnregister(Path: String;
  PerUser, Uninstaller: Integer): Integer;
  external 'VelmoraInnoUnregister@files:velmora-inno.dll stdcall setuponly delayload';
function VelmoraSetupLines(Buffer: String; Size: Integer): Integer;
  external 'VelmoraInnoLines@files:velmora-inno.dll stdcall setuponly delayload';
function VelmoraUninstallRegister(Path: String;
  PerUser, Uninstaller: Integer): Integer;
  external 'VelmoraInnoRegister@{tmp}\velmora-inno.dll stdcall uninstallonly delayload';
function VelmoraUninstallUnregister(Path: String;
  PerUser, Uninstaller: Integer): Integer;
  external 'VelmoraInnoUnregister@{tmp}\velmora-inno.dll stdcall uninstallonly delayload';
function VelmoraUninstallLines(Buffer: String; Size: Integer): Integer;
  external 'VelmoraInnoLines@{tmp}\velmora-inno.dll stdcall uninstallonly delayload';

// The DLL that the calls load, in Setup and in the uninstaller alike.
function VelmoraDllPath: String;
begin
  Result := ExpandConstant('{tmp}\velmora-inno.dll');
end;

// In the uninstaller, copies velmora-inno.dll from {app}, where Setup
// installed it, to VelmoraDllPath, unless it is there already. False, with
// VelmoraLastError saying why, when it could not.
function VelmoraProvideDll: Boolean;
var
  Installed: String;
begin
  Result := FileExists(VelmoraDllPath);
  if Result then
    Exit;
  Installed := ExpandConstant('{app}\velmora-inno.dll');
  if not FileExists(Installed) then
    VelmoraLastError := Installed + ' is missing: Setup installs it there ' +
      'for the uninstaller; run Setup again to put it back'
  else
  begin
    Result := CopyFile(Installed, VelmoraDllPath, True);
    if not Result then
      VelmoraLastError := Installed + ' cannot be copied to ' + VelmoraDllPath;
  end;
end;

// The uninstaller copies velmora-inno.dll out of {app} before anything is
// uninstalled, so that the calls find it in any uninstall event function.
<event('InitializeUninstall')>
function VelmoraInitializeUninstall: Boolean;
begin
  try
    VelmoraProvideDll;
  except
  end;
  Result := True;
end;

// Setup and the uninstaller unload velmora-inno.dll as they end, so that
// their {tmp} can be removed with it.
procedure VelmoraUnload;
begin
  try
    UnloadDLL(VelmoraDllPath);
  except
  end;
end;

<event('DeinitializeSetup')>
procedure VelmoraDeinitializeSetup;
begin
  VelmoraUnload;
end;

<event('DeinitializeUninstall')>
procedure VelmoraDeinitializeUninstall;
begin
  VelmoraUnload;
end;

// The last call's lines, as velmora-inno.dll keeps them: each ended by #10
// but the last. The DLL copies them into Buffer, which holds Size units with
// its NUL, and answers their length; a text that did not fit is asked for
// again, with room for it and its NUL.
function VelmoraLines: String;
var
  Buffer: String;
  Size, Needed: Integer;
  Fits: Boolean;
begin
  Size := 1024;
  repeat
    SetLength(Buffer, Size);
    if IsUninstaller then
      Needed := VelmoraUninstallLines(Buffer, Size)
    else
      Needed := VelmoraSetupLines(Buffer, Size);
    Fits := Needed < Size;
    if not Fits then
      Size := Needed + 1;
  until Fits;
  SetLength(Buffer, Needed);
  Result := Buffer;
end;

// Logs each of the last call's lines after "velmora: ".
procedure VelmoraLogLines;
var
  Lines: String;
  Ending: Integer;
begin
  Lines := VelmoraLines;
  repeat
    Ending := Pos(#10, Lines);
    if Ending = 0 then
      Ending := Length(Lines) + 1;
    Log('velmora: ' + Copy(Lines, 1, Ending - 1));
    Delete(Lines, 1, Ending);
  until Lines = '';
end;

// Registers Path (Unregister False) or removes its registration through
// velmora-inno.dll, under HKEY_CURRENT_USER in non administrative install
// mode, and logs what happened: the DLL's answer, or -1 when it could not be
// used, with VelmoraLastError saying why (and the log line Failed, the path
// and why).
function VelmoraCall(const Path: String; Unregister: Boolean;
  const Failed: String): Integer;
var
  PerUser: Integer;
begin
  Result := -1;
  VelmoraLastError := '';
  PerUser := 0;
  if not IsAdminInstallMode then
    PerUser := 1;
  try
    if not IsUninstaller then
    begin
      if Unregister then
        Result := VelmoraSetupUnregister(Path, PerUser, 0)
      else
        Result := VelmoraSetupRegister(Path, PerUser, 0);
    end
    else if VelmoraProvideDll then
    begin
      if Unregister then
        Result := VelmoraUninstallUnregister(Path, PerUser, 1)
      else
        Result := VelmoraUninstallRegister(Path, PerUser, 1);
    end;
    if Result <> -1 then
      VelmoraLogLines;
  except
    if Result = -1 then
      VelmoraLastError := 'velmora-inno.dll cannot be used: ' +
        GetExceptionMessage + '; build the setup with the release''s ' +
        'bin\velmora-inno.dll';
  end;
  if VelmoraLastError <> '' then
    Log('velmora: ' + Failed + ': ' + Path + ': ' + VelmoraLastError);
end;

// '' after a call that could use velmora-inno.dll; otherwise one line that
// says why it could not (it cannot be loaded or lacks an entry, or, in the
// uninstaller, {app} has lost it), and that call returned False and changed
// nothing.
function VelmoraError: String;
begin
  Result := VelmoraLastError;
end;

// Registers Path: True when the library accepted Path (it holds
// "kestrelix.exe" or "pavex.exe" and fits). As with the library's ExtSet,
// True does not say that the registry took the values: the log says so,
// "velmora: not written: ...", when the key does not hold Path afterwards.
function VelmoraRegister(const Path: String): Boolean;
var
  Answer: Integer;
begin
  Answer := VelmoraCall(Path, False, 'not registered');
  Result := (Answer = VelmoraRegistered) or (Answer = VelmoraNotWritten);
end;

// Removes the App Paths key that registering Path wrote, only while its
// default value is still Path (REG_SZ, equal but for letter case), so that a
// registration that another path has made since is left alone; then tells
// the shell. True when it removed the key.
function VelmoraUnregister(const Path: String): Boolean;
begin
  Result := VelmoraCall(Path, True, 'not removed') = VelmoraUnregistered;
end;

#endif
