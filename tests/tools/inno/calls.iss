; calls.iss: a setup, and its uninstaller, that make the velmora.iss calls
; listed in calls.txt and write what each returned to results.txt, both in the
; folder that the environment variable VELMORA_INNO_CALLS names, so that a test
; sees from outside what the functions gave the script:
;
;   calls.txt    UTF-8, one call a line: "register PATH" or "unregister PATH"
;   results.txt  UTF-8, one line for each call: "CALL -> True" or
;                "CALL -> False", then " (VelmoraError: TEXT)" when
;                VelmoraError is not empty; then "completed"
;   ended.txt    UTF-8, one line, written as Setup or the uninstaller ends,
;                after velmora.iss's own handlers of the event:
;                "velmora-inno.dll loaded" or "velmora-inno.dll not loaded",
;                as Setup is about to remove {tmp}
;
; Setup makes the calls once it has installed its files, the uninstaller once
; it has removed them ({app} and the velmora-inno.dll in it included). It
; installs nothing of its own. Built with VelmoraRecorder, the path of
; call-recorder.dll, Setup and the uninstaller first switch the recorder on
; (CallRecording.h), so that the test sees what their process hands to
; advapi32 and the shell.
;
;   ISCC [/DVelmoraDll=FILE] [/DVelmoraRecorder=FILE] /OFOLDER calls.iss
#include "velmora.iss"

[Setup]
AppName=velmora.iss calls
AppVersion=1.0
DefaultDirName={sd}\velmora-inno\calls
PrivilegesRequired=admin
PrivilegesRequiredOverridesAllowed=commandline
OutputBaseFilename=calls-setup

[Code]
#ifdef VelmoraRecorder
function RecordCalls: Integer;
  external 'RecordCalls@{#VelmoraRecorder} stdcall delayload';

function InitializeSetup: Boolean;
begin
  Result := RecordCalls <> 0;
end;

function InitializeUninstall: Boolean;
begin
  Result := RecordCalls <> 0;
end;
#endif

function GetModuleHandle(Name: String): Integer;
  external 'GetModuleHandleW@kernel32.dll stdcall';

// Whether velmora-inno.dll is still loaded when the event handlers are done,
// in ended.txt.
procedure WriteEnded;
var
  Ended: String;
begin
  Ended := 'velmora-inno.dll not loaded';
  if GetModuleHandle('velmora-inno.dll') <> 0 then
    Ended := 'velmora-inno.dll loaded';
  SaveStringToFile(GetEnv('VELMORA_INNO_CALLS') + '\ended.txt', Ended,
    False);
end;

<event('DeinitializeSetup')>
procedure CallsDeinitializeSetup;
begin
  WriteEnded;
end;

<event('DeinitializeUninstall')>
procedure CallsDeinitializeUninstall;
begin
  WriteEnded;
end;

function Outcome(Made: Boolean): String;
begin
  if Made then
    Result := 'True'
  else
    Result := 'False';
  if VelmoraError <> '' then
    Result := Result + ' (VelmoraError: ' + VelmoraError + ')';
end;

procedure MakeCalls;
var
  Folder, Call: String;
  Calls, Results: TArrayOfString;
  I: Integer;
begin
  Folder := GetEnv('VELMORA_INNO_CALLS');
  LoadStringsFromFile(Folder + '\calls.txt', Calls);
  SetArrayLength(Results, GetArrayLength(Calls) + 1);
  for I := 0 to GetArrayLength(Calls) - 1 do
  begin
    Call := Calls[I];
    if Copy(Call, 1, 9) = 'register ' then
      Results[I] := Call + ' -> ' +
        Outcome(VelmoraRegister(Copy(Call, 10, Length(Call))))
    else if Copy(Call, 1, 11) = 'unregister ' then
      Results[I] := Call + ' -> ' +
        Outcome(VelmoraUnregister(Copy(Call, 12, Length(Call))))
    else
      Results[I] := Call + ' -> not a call';
  end;
  Results[GetArrayLength(Calls)] := 'completed';
  SaveStringsToUTF8FileWithoutBOM(Folder + '\results.txt', Results, False);
end;

procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then
    MakeCalls;
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usPostUninstall then
    MakeCalls;
end;
