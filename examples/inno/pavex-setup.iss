; pavex-setup.iss: installs pavex.exe and registers it through velmora, so
; that the shell starts it by its App Paths name, pavex6.exe; the uninstaller
; removes the registration again.
#include "velmora.iss"

[Setup]
AppName=Pavex
AppVersion=1.0
DefaultDirName={autopf}\Pavex Tools
PrivilegesRequired=admin
OutputDir=.
OutputBaseFilename=pavex-setup

[Files]
Source: "pavex.exe"; DestDir: "{app}"

[Code]
procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then
    if not VelmoraRegister(ExpandConstant('{app}\pavex.exe')) then
      Log('pavex6.exe is not registered: ' + VelmoraError);
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usUninstall then
    VelmoraUnregister(ExpandConstant('{app}\pavex.exe'));
end;
