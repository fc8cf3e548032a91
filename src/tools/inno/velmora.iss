; velmora.iss: velmora.dll in Inno Setup 6 scripts, without any C.
;
;   #include "velmora.iss"
;   VelmoraRegister(Path)      registers the executable Path
;   VelmoraUnregister(Path)    removes that registration again
;   VelmoraError               why the last call could not use velmora.dll
;
; All three work in Setup and in Uninstall, from any event function. They
; never raise an exception, never show a message and never abort: what to do
; about False is the script's choice. Each call writes one line to the setup
; or uninstall log (/LOG): what it registered, refused or removed, and why not.
;
; The setup carries velmora.dll, the one installed beside this file
; (bin\velmora.dll in the release) unless VelmoraDll names another before the
; #include (or ISCC /DVelmoraDll=FILE), and installs it into {app} for the
; uninstaller. Each call loads its own copy from {tmp} (extracted there in
; Setup, copied there from {app} in Uninstall), calls ExtInit, ExtSet and
; ExtShut with the library kept loaded from the first to the last, and unloads
; it again before it returns. The uninstaller removes {app}\velmora.dll with
; the rest of the installation and {tmp} as it ends, so nothing of velmora.dll
; is left behind. That takes Inno Setup's defaults CreateAppDir=yes and
; Uninstallable=yes: with CreateAppDir=no, {app} is {win}, and velmora.dll
; would be installed into the Windows folder and removed from there by the
; uninstaller, even when another program had put it there; with
; Uninstallable=no it would stay in {app} for good. The compiler stops with
; an error for either when [Setup] comes before the #include (ISPP sees only
; the settings above it); otherwise nothing checks them.
;
; VelmoraRegister's True says that the library accepted Path, not that the
; registry took the values: its log line says which, "registered" when the
; key holds Path afterwards and "not written" when it does not.
;
; In administrative install mode the registration is under
; HKEY_LOCAL_MACHINE; in non administrative install mode
; (PrivilegesRequired=lowest, or the user's choice) under HKEY_CURRENT_USER,
; which needs no administrator: the host table then takes the library's
; HKEY_LOCAL_MACHINE as HKEY_CURRENT_USER.

#ifndef VelmoraIss
#define VelmoraIss

; Whether a [Setup] setting above the #include is literally off.
#define VelmoraSettingOff(str Name) \
  Local[0] = LowerCase(SetupSetting(Name)), \
  Local[0] == "no" || Local[0] == "false" || Local[0] == "0"
#if VelmoraSettingOff("CreateAppDir")
  #error velmora.iss needs CreateAppDir=yes, the default: it installs velmora.dll into {app} for the uninstaller, and with CreateAppDir=no {app} is the Windows folder; remove the CreateAppDir line
#endif
#if VelmoraSettingOff("Uninstallable")
  #error velmora.iss needs Uninstallable=yes, the default: it installs velmora.dll into {app} for the uninstaller, and without one nothing removes it; remove the Uninstallable line
#endif

#ifndef VelmoraDll
  #define VelmoraDll AddBackslash(ExtractFileDir(__PATHFILENAME__)) + "..\..\..\bin\velmora.dll"
#endif

[Files]
Source: "{#VelmoraDll}"; DestDir: "{app}"; DestName: "velmora.dll"; Flags: ignoreversion

[Code]
const
  VelmoraLocalMachine = $80000002;
  VelmoraCurrentUser = $80000001;
  VelmoraKeyQueryValue = 1;
  VelmoraRegSz = 1;
  VelmoraAccessDenied = 5;
  VelmoraFileNotFound = 2;
  VelmoraMoreData = 234;
  VelmoraCstrEqual = 2;
  VelmoraShcneAssocChanged = $08000000;
  VelmoraLongestPath = 259;
  // What VelmoraLookUp finds.
  VelmoraHolds = 0;
  VelmoraNoKey = 1;
  VelmoraHoldsOther = 2;
  VelmoraUnreadable = 3;
  VelmoraRefused = 4;
  VelmoraUnusable = 5;

type
  // The library's HostRegistryTable: seven 32-bit entries, passed by address.
  TVelmoraHostTable = record
    CreateKey, OpenKey, SetValue, QueryValue, Reserved4, Reserved5,
      CloseKey: Longword;
  end;

var
  VelmoraLastError: String;
  VelmoraProbedKey: String;
  VelmoraProbeCreateKeyEntry, VelmoraProbeOpenKeyEntry: Longword;
  VelmoraUserCreateKeyEntry, VelmoraUserOpenKeyEntry: Longword;

// velmora.dll's exports, loaded from {tmp} when first called.
function VelmoraExtInit(var Table: TVelmoraHostTable): Longint;
  external 'ExtInit@{tmp}\velmora.dll stdcall delayload';
function VelmoraExtSet(Path: String): Longint;
  external 'ExtSet@{tmp}\velmora.dll stdcall delayload';
function VelmoraExtShut: Longint;
  external 'ExtShut@{tmp}\velmora.dll stdcall delayload';

function VelmoraLoadLibrary(FileName: String): Longword;
  external 'LoadLibraryW@kernel32.dll stdcall';
function VelmoraGetProcAddress(Module: Longword; Name: AnsiString): Longword;
  external 'GetProcAddress@kernel32.dll stdcall';
function VelmoraFreeLibrary(Module: Longword): Longint;
  external 'FreeLibrary@kernel32.dll stdcall';
function VelmoraTextLength(Text: Longword): Integer;
  external 'lstrlenW@kernel32.dll stdcall';
procedure VelmoraCopyMemory(Target: String; Source, Size: Longword);
  external 'RtlMoveMemory@kernel32.dll stdcall';
function VelmoraCompareOrdinal(A: String; ALength: Integer; B: String;
  BLength: Integer; IgnoreCase: Longint): Integer;
  external 'CompareStringOrdinal@kernel32.dll stdcall';

// advapi32's registry functions: with every parameter as a 32-bit word, for
// the entries that pass the library's arguments on, and typed, for removal.
function VelmoraRegCreateKey(Root, SubKey, Reserved, KeyClass, Options,
  Access, Security, KeyCell, Disposition: Longword): Longint;
  external 'RegCreateKeyExW@advapi32.dll stdcall';
function VelmoraRegOpenKey(Root, SubKey, Options, Access,
  KeyCell: Longword): Longint;
  external 'RegOpenKeyExW@advapi32.dll stdcall';
function VelmoraRegOpenKeyText(Root: Longword; SubKey: String;
  Options, Access: Longword; var Key: Longword): Longint;
  external 'RegOpenKeyExW@advapi32.dll stdcall';
function VelmoraRegQueryValue(Key: Longword; Name: String; Reserved: Longword;
  var ValueType: Longword; Data: String; var Size: Longword): Longint;
  external 'RegQueryValueExW@advapi32.dll stdcall';
function VelmoraRegCloseKey(Key: Longword): Longint;
  external 'RegCloseKey@advapi32.dll stdcall';
function VelmoraRegDeleteKey(Root: Longword; SubKey: String): Longint;
  external 'RegDeleteKeyW@advapi32.dll stdcall';
procedure VelmoraShChangeNotify(EventId, Flags, Item1, Item2: Longword);
  external 'SHChangeNotify@shell32.dll stdcall';

// The root that registrations go under in this install mode, and its name.
function VelmoraRoot: Longword;
begin
  if IsAdminInstallMode then
    Result := VelmoraLocalMachine
  else
    Result := VelmoraCurrentUser;
end;

function VelmoraRootName: String;
begin
  if IsAdminInstallMode then
    Result := 'HKEY_LOCAL_MACHINE'
  else
    Result := 'HKEY_CURRENT_USER';
end;

// The copy of velmora.dll that the calls load.
function VelmoraDllPath: String;
begin
  Result := ExpandConstant('{tmp}\velmora.dll');
end;

// The system's text for the error code Status, and the code: "TEXT (CODE)".
function VelmoraFailure(Status: Longint): String;
begin
  Result := SysErrorMessage(Status) + ' (' + IntToStr(Status) + ')';
end;

// Puts velmora.dll at VelmoraDllPath, unless it is there already: in Setup
// from the setup itself, in Uninstall from {app}, where Setup installed it.
// False, with VelmoraLastError saying why, when it could not.
function VelmoraProvideDll: Boolean;
var
  Installed: String;
begin
  Result := FileExists(VelmoraDllPath);
  if Result then
    Exit;
  if not IsUninstaller then
  begin
    ExtractTemporaryFile('velmora.dll');
    Result := True;
  end
  else
  begin
    Installed := ExpandConstant('{app}\velmora.dll');
    if not FileExists(Installed) then
      VelmoraLastError := Installed + ' is missing: Setup installs it there ' +
        'for the uninstaller; run Setup again to put it back'
    else
    begin
      Result := CopyFile(Installed, VelmoraDllPath, True);
      if not Result then
        VelmoraLastError := Installed + ' cannot be copied to ' +
          VelmoraDllPath;
    end;
  end;
end;

// The uninstaller copies velmora.dll out of {app} before anything is
// uninstalled, so that the calls find it in any uninstall event function,
// after {app} is removed too.
<event('InitializeUninstall')>
function VelmoraInitializeUninstall: Boolean;
begin
  try
    VelmoraProvideDll;
  except
  end;
  Result := True;
end;

// Text at a NUL-terminated UTF-16 address.
function VelmoraTextAt(Address: Longword): String;
begin
  SetLength(Result, VelmoraTextLength(Address));
  if Length(Result) > 0 then
    VelmoraCopyMemory(Result, Address, Length(Result) * 2);
end;

// The probe table's CreateKey and OpenKey: each answers ERROR_ACCESS_DENIED,
// so that nothing is written, and OpenKey notes the key it was asked for,
// where the library writes the path's values.
function VelmoraProbeCreateKey(Root, SubKey, Reserved, KeyClass, Options,
  Access, Security, KeyCell, Disposition: Longword): Longint;
begin
  Result := VelmoraAccessDenied;
end;

function VelmoraProbeOpenKey(Root, SubKey, Options, Access,
  KeyCell: Longword): Longint;
begin
  VelmoraProbedKey := VelmoraTextAt(SubKey);
  Result := VelmoraAccessDenied;
end;

// The non administrative table's CreateKey and OpenKey: advapi32's own, under
// HKEY_CURRENT_USER instead of the library's HKEY_LOCAL_MACHINE.
function VelmoraUserCreateKey(Root, SubKey, Reserved, KeyClass, Options,
  Access, Security, KeyCell, Disposition: Longword): Longint;
begin
  Result := VelmoraRegCreateKey(VelmoraCurrentUser, SubKey, Reserved,
    KeyClass, Options, Access, Security, KeyCell, Disposition);
end;

function VelmoraUserOpenKey(Root, SubKey, Options, Access,
  KeyCell: Longword): Longint;
begin
  Result := VelmoraRegOpenKey(VelmoraCurrentUser, SubKey, Options, Access,
    KeyCell);
end;

// The host table: advapi32's registry functions, two null entries, and for a
// probe or under HKEY_CURRENT_USER the CreateKey and OpenKey entries above.
function VelmoraHostTable(Advapi32: Longword;
  Probe: Boolean): TVelmoraHostTable;
begin
  Result.CreateKey := VelmoraGetProcAddress(Advapi32, 'RegCreateKeyExW');
  Result.OpenKey := VelmoraGetProcAddress(Advapi32, 'RegOpenKeyExW');
  Result.SetValue := VelmoraGetProcAddress(Advapi32, 'RegSetValueExW');
  Result.QueryValue := VelmoraGetProcAddress(Advapi32, 'RegQueryValueExW');
  Result.Reserved4 := 0;
  Result.Reserved5 := 0;
  Result.CloseKey := VelmoraGetProcAddress(Advapi32, 'RegCloseKey');
  if Probe then
  begin
    if VelmoraProbeCreateKeyEntry = 0 then
    begin
      VelmoraProbeCreateKeyEntry := CreateCallback(@VelmoraProbeCreateKey);
      VelmoraProbeOpenKeyEntry := CreateCallback(@VelmoraProbeOpenKey);
    end;
    Result.CreateKey := VelmoraProbeCreateKeyEntry;
    Result.OpenKey := VelmoraProbeOpenKeyEntry;
  end
  else if not IsAdminInstallMode then
  begin
    if VelmoraUserCreateKeyEntry = 0 then
    begin
      VelmoraUserCreateKeyEntry := CreateCallback(@VelmoraUserCreateKey);
      VelmoraUserOpenKeyEntry := CreateCallback(@VelmoraUserOpenKey);
    end;
    Result.CreateKey := VelmoraUserCreateKeyEntry;
    Result.OpenKey := VelmoraUserOpenKeyEntry;
  end;
end;

// Loads velmora.dll, calls ExtInit with the host table (the probe table when
// Probe), ExtSet(Path) and ExtShut, and unloads it: ExtSet's result, 0 with
// VelmoraLastError saying why when the library could not be used.
function VelmoraSet(const Path: String; Probe: Boolean): Longint;
var
  Module, Advapi32: Longword;
  Table: TVelmoraHostTable;
  Name, Message: String;
  Status: Longint;
begin
  Result := 0;
  if not VelmoraProvideDll then
    Exit;
  Module := VelmoraLoadLibrary(VelmoraDllPath);
  if Module = 0 then
  begin
    Status := DLLGetLastError;
    // The system's text may name the file as %1.
    Message := VelmoraFailure(Status);
    StringChange(Message, '%1', VelmoraDllPath);
    VelmoraLastError := 'velmora.dll cannot be loaded: ' + Message +
      '; build the setup with the release''s bin\velmora.dll';
    Exit;
  end;
  try
    Name := '';
    if VelmoraGetProcAddress(Module, 'ExtInit') = 0 then
      Name := 'ExtInit'
    else if VelmoraGetProcAddress(Module, 'ExtSet') = 0 then
      Name := 'ExtSet'
    else if VelmoraGetProcAddress(Module, 'ExtShut') = 0 then
      Name := 'ExtShut';
    if Name <> '' then
    begin
      VelmoraLastError := 'velmora.dll lacks the export ' + Name +
        ': it is not velmora''s DLL; build the setup with the release''s ' +
        'bin\velmora.dll';
      Exit;
    end;
    Advapi32 := VelmoraLoadLibrary('advapi32.dll');
    try
      Table := VelmoraHostTable(Advapi32, Probe);
      if VelmoraExtInit(Table) = 0 then
        VelmoraLastError := 'velmora.dll refused the host table (ExtInit ' +
          'returned 0)'
      else
        Result := VelmoraExtSet(Path);
      VelmoraExtShut;
    finally
      VelmoraFreeLibrary(Advapi32);
      UnloadDLL(VelmoraDllPath);
    end;
  finally
    VelmoraFreeLibrary(Module);
  end;
end;

// Where Folded (Path lower-cased) holds Name: '"TEXT", not "NAME"', with
// TEXT the characters of Path there; '' when Folded does not hold Name.
function VelmoraOtherCase(const Path, Folded, Name: String): String;
var
  At: Integer;
begin
  Result := '';
  At := Pos(Name, Folded);
  if At > 0 then
    Result := '"' + Copy(Path, At, Length(Name)) + '", not "' + Name + '"';
end;

// Why the library refused Path, as a log line ends: too long; or the names
// that Path holds in other letter case, as velmora-host reports them; or that
// it holds neither name.
function VelmoraRefusal(const Path: String): String;
var
  Folded, Held, Pavex: String;
begin
  if Length(Path) > VelmoraLongestPath then
  begin
    Result := 'it is longer than ' + IntToStr(VelmoraLongestPath) +
      ' characters';
    Exit;
  end;
  // Lowercase changes only 'A' to 'Z', each into one character, so a name
  // found in Folded starts at the same position in Path.
  Folded := Lowercase(Path);
  Held := VelmoraOtherCase(Path, Folded, 'kestrelix.exe');
  Pavex := VelmoraOtherCase(Path, Folded, 'pavex.exe');
  if (Held <> '') and (Pavex <> '') then
    Held := Held + ' and ';
  Held := Held + Pavex;
  if Held = '' then
    Result := 'it holds neither "kestrelix.exe" nor "pavex.exe"'
  else
    Result := 'it holds ' + Held + ' (the names are matched with their ' +
      'letter case)';
end;

// Whether VelmoraRoot\Key's default value is the REG_SZ text Path, compared
// as Windows compares file names (ordinally, ignoring case): VelmoraHolds when
// it is; otherwise VelmoraNoKey (there is no key), VelmoraHoldsOther (the
// value is missing, of another type or another path) or VelmoraUnreadable
// (the registry refused), with Why saying what, as a log line ends.
function VelmoraReadKey(const Path, Key: String; var Why: String): Integer;
var
  KeyName, Value: String;
  Handle, ValueType, Size: Longword;
  Status: Longint;
begin
  KeyName := VelmoraRootName + '\' + Key;
  Status := VelmoraRegOpenKeyText(VelmoraRoot, Key, 0, VelmoraKeyQueryValue,
    Handle);
  if Status = VelmoraFileNotFound then
  begin
    Why := 'there is no ' + KeyName;
    Result := VelmoraNoKey;
    Exit;
  end;
  if Status <> 0 then
  begin
    Why := 'OpenKey ''' + KeyName + ''' failed: ' + VelmoraFailure(Status);
    Result := VelmoraUnreadable;
    Exit;
  end;
  // Room for the longest path, its NUL and one unit more, so that a longer
  // value cannot pass for Path.
  SetLength(Value, VelmoraLongestPath + 2);
  Size := Length(Value) * 2;
  Status := VelmoraRegQueryValue(Handle, '', 0, ValueType, Value, Size);
  VelmoraRegCloseKey(Handle);
  SetLength(Value, Size div 2);
  if (Length(Value) > 0) and (Value[Length(Value)] = #0) then
    SetLength(Value, Length(Value) - 1);
  Result := VelmoraHoldsOther;
  if Status = VelmoraFileNotFound then
    Why := KeyName + ' holds no default value'
  else if Status = VelmoraMoreData then
    Why := KeyName + ' registers a longer path instead'
  else if Status <> 0 then
  begin
    Why := 'QueryValue of ''' + KeyName + ''' failed: ' +
      VelmoraFailure(Status);
    Result := VelmoraUnreadable;
  end
  else if ValueType <> VelmoraRegSz then
    Why := KeyName + ' holds a default value of type ' + IntToStr(ValueType)
  else if VelmoraCompareOrdinal(Value, Length(Value), Path, Length(Path),
    1) <> VelmoraCstrEqual then
    Why := KeyName + ' registers ''' + Value + ''' instead'
  else
    Result := VelmoraHolds;
end;

// What the library and the registry say of Path: VelmoraRefused when the
// library refuses Path, VelmoraUnusable when velmora.dll could not be used
// (VelmoraLastError says why); otherwise what VelmoraReadKey finds at Key, the
// key that the library names for Path's values. The key is learnt from the
// library itself: ExtSet runs with the probe table, whose CreateKey and
// OpenKey note the key they are asked for and answer failure, so nothing is
// written.
function VelmoraLookUp(const Path: String; var Key, Why: String): Integer;
begin
  VelmoraProbedKey := '';
  if VelmoraSet(Path, True) <> 0 then
    Result := VelmoraReadKey(Path, VelmoraProbedKey, Why)
  else if VelmoraLastError <> '' then
    Result := VelmoraUnusable
  else
    Result := VelmoraRefused;
  Key := VelmoraProbedKey;
end;

// Removes VelmoraRoot\Key, which holds Path (VelmoraLookUp), and then tells
// the shell: True when it did. Logs what it did, or why not.
function VelmoraRemoveKey(const Path, Key: String): Boolean;
var
  KeyName: String;
  Status: Longint;
begin
  Result := False;
  KeyName := VelmoraRootName + '\' + Key;
  Status := VelmoraRegDeleteKey(VelmoraRoot, Key);
  if Status <> 0 then
    Log('velmora: not removed: ' + Path + ': DeleteKey ''' + KeyName +
      ''' failed: ' + VelmoraFailure(Status))
  else
  begin
    VelmoraShChangeNotify(VelmoraShcneAssocChanged, 0, 0, 0);
    Log('velmora: unregistered: ' + Path + ': removed ' + KeyName);
    Result := True;
  end;
end;

// '' after a call that could use velmora.dll; otherwise one line that says
// why it could not (there is no DLL, it lacks an export, or it refused the
// host table), and that call returned False and changed nothing.
function VelmoraError: String;
begin
  Result := VelmoraLastError;
end;

// Logs whether the registry took the values of Path, which the library has
// accepted: ExtSet accepts Path whatever the registry did with its writes, so
// this reads the key's default value back (VelmoraLookUp, as
// VelmoraUnregister does). Leaves VelmoraLastError '' and never raises.
procedure VelmoraLogWritten(const Path: String);
var
  Found: Integer;
  Key, Why, Who: String;
begin
  Found := VelmoraUnusable;
  try
    Found := VelmoraLookUp(Path, Key, Why);
  except
    VelmoraLastError := GetExceptionMessage;
  end;
  if IsAdminInstallMode then
    Who := 'administrators'
  else
    Who := 'this user';
  if VelmoraLastError <> '' then
    Log('velmora: registered: ' + Path + ' (under ' + VelmoraRootName +
      '), not read back: ' + VelmoraLastError)
  else if Found = VelmoraHolds then
    Log('velmora: registered: ' + Path + ' (under ' + VelmoraRootName + ')')
  else
    Log('velmora: not written: ' + Path + ': ' + VelmoraRootName + '\' +
      Key + ' does not hold it (' + Why + '): the registry ' +
      'refused the writes; give ' + Who + ' full control of the key and ' +
      'of App Paths (regedit: Permissions), then run the setup again');
  VelmoraLastError := '';
end;

// Registers Path through velmora.dll, with advapi32's own RegCreateKeyExW,
// RegOpenKeyExW, RegSetValueExW, RegQueryValueExW, two null entries and
// RegCloseKey as the host table (under HKEY_CURRENT_USER in non
// administrative install mode): True when the library accepted Path (it holds
// "kestrelix.exe" or "pavex.exe"). As with ExtSet, True does not say that the
// registry took the values: the log says so, "velmora: not written: ...",
// when the key does not hold Path afterwards.
function VelmoraRegister(const Path: String): Boolean;
begin
  Result := False;
  VelmoraLastError := '';
  try
    Result := VelmoraSet(Path, False) <> 0;
  except
    VelmoraLastError := GetExceptionMessage;
  end;
  if VelmoraLastError <> '' then
    Log('velmora: not registered: ' + Path + ': ' + VelmoraLastError)
  else if Result then
    VelmoraLogWritten(Path)
  else
    Log('velmora: refused: ' + Path + ': ' + VelmoraRefusal(Path));
end;

// Removes the App Paths key that registering Path wrote, only while its
// default value is still Path (REG_SZ, equal but for letter case), so that a
// registration that another path has made since is left alone; then tells
// the shell. The key is the one the library itself names for Path
// (VelmoraLookUp). True when it removed the key.
function VelmoraUnregister(const Path: String): Boolean;
var
  Key, Why: String;
begin
  Result := False;
  VelmoraLastError := '';
  try
    case VelmoraLookUp(Path, Key, Why) of
      VelmoraUnusable:
        Log('velmora: not removed: ' + Path + ': ' + VelmoraLastError);
      VelmoraRefused:
        Log('velmora: refused: ' + Path + ': ' + VelmoraRefusal(Path));
      VelmoraNoKey: Log('velmora: not registered: ' + Path + ': ' + Why);
      VelmoraHoldsOther: Log('velmora: left alone: ' + Path + ': ' + Why);
      VelmoraUnreadable: Log('velmora: not removed: ' + Path + ': ' + Why);
    else
      Result := VelmoraRemoveKey(Path, Key);
    end;
  except
    VelmoraLastError := GetExceptionMessage;
    Log('velmora: not removed: ' + Path + ': ' + VelmoraLastError);
  end;
end;

#endif
