; pavex-setup.iss: installs pavex.exe and registers it through velmora, so
; that the shell starts it by its App Paths name, pavex6.exe; the uninstaller
; removes the registration again.
;
; As it is, it installs for all users (administrative install mode) into the
; 32-bit programs' folder. Compiled with /DX64, it installs a 64-bit program
; in 64-bit mode, into the 64-bit programs' folder; with /DPerUser, for the
; current user only (non administrative install mode), which needs no
; administrator. The install mode is the script's alone: without
; PrivilegesRequiredOverridesAllowed, Setup ignores /ALLUSERS and
; /CURRENTUSER.
#include "velmora.iss"

[Setup]
AppName=Pavex
AppVersion=1.0
#ifdef PerUser
DefaultDirName={localappdata}\Programs\Pavex Tools
PrivilegesRequired=lowest
#else
DefaultDirName={autopf}\Pavex Tools
PrivilegesRequired=admin
#endif
#ifdef X64
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
#endif
OutputDir=.
OutputBaseFilename=pavex-setup

[Files]
Source: "pavex.exe"; DestDir: "{app}"

[Code]
procedure CurStepChanged(CurStep: TSetupStep);
begin
  // The log's velmora line just above says why: the path refused, or
  // velmora-inno.dll unusable (VelmoraError).
  if CurStep = ssPostInstall then
    if not VelmoraRegister(ExpandConstant('{app}\pavex.exe')) then
      Log('pavex6.exe is not registered: the velmora line above says why');
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usUninstall then
    VelmoraUnregister(ExpandConstant('{app}\pavex.exe'));
end;
