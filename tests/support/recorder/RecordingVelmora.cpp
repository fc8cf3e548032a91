// recording-velmora.dll: velmora.dll for a host under test, with the host's
// calls recorded. A host loads it in velmora.dll's place (velmora-host --dll,
// an installer's include built with it). As it loads, it loads
// call-recorder.dll from the folder that the environment variable
// VELMORA_RECORDER_FOLDER names and runs RecordCalls, so that from then on the
// process's calls are written to the log that VELMORA_CALL_LOG names
// (CallRecorder.h). Its ExtInit loads the real velmora.dll from that folder and
// hands the host's table on; ExtSet and ExtShut are the library's, and ExtShut
// unloads the library again.
#include <velmora.h>

#include <string>

#include "CallRecorder.h"
#include "ForwardedLibrary.h"

namespace {

ForwardedLibrary library;

template <typename Function>
Function Resolve(HMODULE dll, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// The path of the file name in the folder that VELMORA_RECORDER_FOLDER names;
// empty when it is unset.
std::wstring InRecorderFolder(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const DWORD length =
      GetEnvironmentVariableW(L"VELMORA_RECORDER_FOLDER", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return L"";
  }
  return std::wstring(folder, length) + L"\\" + name;
}

// Whether call-recorder.dll records from now on.
bool StartRecording() {
  const HMODULE recorder =
      LoadLibraryW(InRecorderFolder(L"call-recorder.dll").c_str());
  if (recorder == nullptr) {
    return false;
  }
  const auto record = Resolve<decltype(&RecordCalls)>(recorder, "RecordCalls");
  const bool recording = record != nullptr && record() != FALSE;
  // It keeps itself loaded once it records.
  FreeLibrary(recorder);
  return recording;
}

}  // namespace

// Loading fails when the recording cannot start.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  return reason != DLL_PROCESS_ATTACH || StartRecording();
}

// FALSE when the library cannot be loaded or refuses the table.
extern "C" BOOL WINAPI ExtInit(const HostRegistryTable* table) {
  return library.Load(InRecorderFolder(L"velmora.dll")) ? library.Init(table)
                                                        : FALSE;
}

// The library's answer; 0 before ExtInit.
extern "C" BOOL WINAPI ExtSet(LPCWSTR path) { return library.Set(path); }

// The library's answer (1 before ExtInit); the library is unloaded.
extern "C" BOOL WINAPI ExtShut() { return library.ShutAndUnload(); }
