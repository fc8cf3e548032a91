; registration-bench.iss: what velmora costs an Inno Setup installer, in one
; Setup run (scripts/bench-inno builds and runs it). Once its files are
; installed, Setup registers and removes the same path through velmora.iss
; (VelmoraRegister, VelmoraUnregister) and, side by side, as a setup does it
; itself: RegWriteStringValue of the key's default value and of Path, then one
; SHChangeNotify(SHCNE_ASSOCCHANGED); for removal RegDeleteKeyIncludingSubkeys,
; then one SHChangeNotify. The four are interleaved, their order turning each
; time, for BenchRounds rounds of BenchCalls calls each (ISCC /D sets either),
; after one call of each to warm up. Each call's time (QueryPerformanceCounter) goes to samples.txt beside
; the setup, one line each: "KIND ROUND MICROSECONDS", KIND one of
; velmora-register, velmora-unregister, own-register, own-unregister.
;
;   ISCC /I<release>\share\velmora\inno /O<folder> registration-bench.iss
#include "velmora.iss"

#ifndef BenchRounds
  #define BenchRounds 6
#endif
#ifndef BenchCalls
  #define BenchCalls 40
#endif

[Setup]
AppName=velmora registration bench
AppVersion=1.0
DefaultDirName={sd}\velmora-bench\inno
PrivilegesRequired=admin
OutputBaseFilename=registration-bench
DisableProgramGroupPage=yes

[Code]
const
  Key = 'SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\pavex6.exe';
  Folder = 'C:\Program Files\Pavex';
  ProgramPath = 'C:\Program Files\Pavex\pavex.exe';
  ShcneAssocChanged = $08000000;
  RoundCount = {#BenchRounds};
  CallCount = {#BenchCalls};

function QueryPerformanceCounter(var Count: Int64): Longint;
  external 'QueryPerformanceCounter@kernel32.dll stdcall';
function QueryPerformanceFrequency(var Frequency: Int64): Longint;
  external 'QueryPerformanceFrequency@kernel32.dll stdcall';
procedure SHChangeNotify(EventId, Flags, Item1, Item2: Longword);
  external 'SHChangeNotify@shell32.dll stdcall';

var
  Frequency: Int64;
  Samples: TArrayOfString;
  Taken: Integer;

procedure OwnRegister;
begin
  RegWriteStringValue(HKLM, Key, '', ProgramPath);
  RegWriteStringValue(HKLM, Key, 'Path', Folder);
  SHChangeNotify(ShcneAssocChanged, 0, 0, 0);
end;

procedure OwnUnregister;
begin
  RegDeleteKeyIncludingSubkeys(HKLM, Key);
  SHChangeNotify(ShcneAssocChanged, 0, 0, 0);
end;

// Makes the call Kind once; in a Run of 1 or more its time is a sample.
procedure Take(const Kind: String; Run: Integer);
var
  Start, Stop: Int64;
begin
  QueryPerformanceCounter(Start);
  if Kind = 'velmora-register' then
    VelmoraRegister(ProgramPath)
  else if Kind = 'velmora-unregister' then
    VelmoraUnregister(ProgramPath)
  else if Kind = 'own-register' then
    OwnRegister
  else
    OwnUnregister;
  QueryPerformanceCounter(Stop);
  if Run > 0 then
  begin
    Samples[Taken] := Kind + ' ' + IntToStr(Run) + ' ' +
      IntToStr((Stop - Start) * 1000000 div Frequency);
    Taken := Taken + 1;
  end;
end;

procedure Measure;
var
  Run, Call: Integer;
begin
  QueryPerformanceFrequency(Frequency);
  SetArrayLength(Samples, RoundCount * CallCount * 4);
  Taken := 0;
  Take('velmora-register', 0);
  Take('velmora-unregister', 0);
  Take('own-register', 0);
  Take('own-unregister', 0);
  for Run := 1 to RoundCount do
    for Call := 1 to CallCount do
      if Call mod 2 = 0 then
      begin
        Take('velmora-register', Run);
        Take('velmora-unregister', Run);
        Take('own-register', Run);
        Take('own-unregister', Run);
      end
      else
      begin
        Take('own-register', Run);
        Take('own-unregister', Run);
        Take('velmora-register', Run);
        Take('velmora-unregister', Run);
      end;
  SaveStringsToUTF8FileWithoutBOM(ExpandConstant('{src}\samples.txt'),
    Samples, False);
end;

procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then
    Measure;
end;
