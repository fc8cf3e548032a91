; pavex-setup-own.iss: examples/inno/pavex-setup.iss as it would be without
; velmora, writing the registration's two values itself (and deleting the key
; on removal), for scripts/bench-installers to weigh the two against each
; other.
[Setup]
AppName=Pavex
AppVersion=1.0
DefaultDirName={autopf}\Pavex Tools
PrivilegesRequired=admin
OutputDir=.
OutputBaseFilename=pavex-setup-own

[Files]
Source: "pavex.exe"; DestDir: "{app}"

[Code]
const
  Key = 'SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\pavex6.exe';

procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then
    if not (RegWriteStringValue(HKLM, Key, '', ExpandConstant('{app}\pavex.exe'))
        and RegWriteStringValue(HKLM, Key, 'Path', ExpandConstant('{app}'))) then
      Log('pavex6.exe is not registered');
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usUninstall then
    RegDeleteKeyIncludingSubkeys(HKLM, Key);
end;
