// What the programs that a test starts hand to advapi32's key functions and to
// shell32's SHChangeNotify, seen for real in their own processes: while a
// CallRecording lives, a program started by this one that loads
// recording-velmora.dll in velmora.dll's place (velmora-host --dll, an
// installer built with it as its velmora.dll) runs the real velmora.dll from
// this program's folder, and each such call of its modules is written to this
// recording's log, one line each, as recorder/CallRecorder.h shows:
//
//   velmora-host.exe RegOpenKeyExW(HKLM, 'SOFTWARE\...', 0x101) -> 0
//   velmora.dll SHChangeNotify(0x8000000, 0, null, null)
//
// Every such call made once recording-velmora.dll is loaded is seen, however
// the module found the function. The environment variables VELMORA_CALL_LOG
// and VELMORA_RECORDER_FOLDER, which the started programs inherit, point
// there; a test that loads call-recorder.dll itself and calls RecordCalls
// records its own process's calls so.
#pragma once

#include <string>
#include <vector>

class CallRecording {
 public:
  // A new, empty log in the temporary folder.
  CallRecording();
  // Removes the log and the environment variables.
  ~CallRecording();
  CallRecording(const CallRecording&) = delete;
  CallRecording& operator=(const CallRecording&) = delete;

  // The path of recording-velmora.dll, beside this program.
  static std::wstring Library();

  // Every line of the log so far, in the order of the calls.
  std::vector<std::string> Calls() const;
  // The calls that module (a file name, such as "velmora-host.exe", compared
  // ignoring case) made, each without the module's name.
  std::vector<std::string> CallsOf(const std::string& module) const;
  // Empties the log, for the next case of a table.
  void Clear() const;

 private:
  std::wstring log;
};
