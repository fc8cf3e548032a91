#include "CallRecorder.h"

#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HostCallText.h"
#include "ImportTable.h"

namespace {

std::wstring logPath;

// The functions themselves, which the recorders call.
decltype(&RegCreateKeyExW) createKey = nullptr;
decltype(&RegOpenKeyExW) openKey = nullptr;
decltype(&RegDeleteKeyW) deleteKey = nullptr;
decltype(&RegDeleteKeyExW) deleteKeyEx = nullptr;
decltype(&SHChangeNotify) shellNotify = nullptr;

// The error that the recorded call left for its caller, kept from the call's
// end to the recorder's return.
class LastErrorKept {
 public:
  LastErrorKept() : error(GetLastError()) {}
  ~LastErrorKept() { SetLastError(error); }
  LastErrorKept(const LastErrorKept&) = delete;
  LastErrorKept& operator=(const LastErrorKept&) = delete;

 private:
  DWORD error;
};

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
  return text;
}

std::string RootText(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) {
    return "HKLM";
  }
  return root == HKEY_CURRENT_USER ? "HKCU" : velmora::KeyText(root);
}

// The file name of the module that holds address.
std::string ModuleName(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module)) {
    return "unknown-module";
  }
  wchar_t path[MAX_PATH];
  const std::wstring name(path, GetModuleFileNameW(module, path, MAX_PATH));
  return velmora::Printable(name.substr(name.find_last_of(L"\\/") + 1));
}

// Appends "MODULE CALL" and LF, in one write.
void Record(const void* returnAddress, const std::string& call) {
  const std::string line = ModuleName(returnAddress) + " " + call + "\n";
  const HANDLE log =
      CreateFileW(logPath.c_str(), FILE_APPEND_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD written = 0;
  WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
  CloseHandle(log);
}

// "FUNCTION(ROOT, 'SUBKEY'ARGUMENTS) -> RESULT".
std::string KeyCall(const char* function, HKEY root, LPCWSTR subKey,
                    const std::string& arguments, LSTATUS result) {
  return function + ("(" + RootText(root)) + ", " +
         velmora::QuotedText(subKey) + arguments + ") -> " +
         std::to_string(result);
}

LSTATUS WINAPI RecordCreateKey(HKEY root, LPCWSTR subKey, DWORD reserved,
                               LPWSTR keyClass, DWORD options, REGSAM access,
                               LPSECURITY_ATTRIBUTES security, PHKEY result,
                               LPDWORD disposition) {
  const LSTATUS status = createKey(root, subKey, reserved, keyClass, options,
                                   access, security, result, disposition);
  const LastErrorKept kept;
  Record(__builtin_return_address(0),
         KeyCall("RegCreateKeyExW", root, subKey, ", " + Hex(access), status));
  return status;
}

LSTATUS WINAPI RecordOpenKey(HKEY root, LPCWSTR subKey, DWORD options,
                             REGSAM access, PHKEY result) {
  const LSTATUS status = openKey(root, subKey, options, access, result);
  const LastErrorKept kept;
  Record(__builtin_return_address(0),
         KeyCall("RegOpenKeyExW", root, subKey, ", " + Hex(access), status));
  return status;
}

LSTATUS WINAPI RecordDeleteKey(HKEY root, LPCWSTR subKey) {
  const LSTATUS status = deleteKey(root, subKey);
  const LastErrorKept kept;
  Record(__builtin_return_address(0),
         KeyCall("RegDeleteKeyW", root, subKey, "", status));
  return status;
}

LSTATUS WINAPI RecordDeleteKeyEx(HKEY root, LPCWSTR subKey, REGSAM view,
                                 DWORD reserved) {
  const LSTATUS status = deleteKeyEx(root, subKey, view, reserved);
  const LastErrorKept kept;
  Record(__builtin_return_address(0),
         KeyCall("RegDeleteKeyExW", root, subKey, ", " + Hex(view), status));
  return status;
}

void WINAPI RecordShellNotify(LONG eventId, UINT flags, LPCVOID item1,
                              LPCVOID item2) {
  shellNotify(eventId, flags, item1, item2);
  const LastErrorKept kept;
  Record(__builtin_return_address(0),
         velmora::DescribeShellNotify(eventId, flags, item1, item2));
}

struct Recorded {
  const wchar_t* dll;
  const char* function;
  const void* recorder;
};

const Recorded kRecorded[] = {
    {L"advapi32.dll", "RegCreateKeyExW",
     reinterpret_cast<const void*>(&RecordCreateKey)},
    {L"advapi32.dll", "RegOpenKeyExW",
     reinterpret_cast<const void*>(&RecordOpenKey)},
    {L"advapi32.dll", "RegDeleteKeyW",
     reinterpret_cast<const void*>(&RecordDeleteKey)},
    {L"advapi32.dll", "RegDeleteKeyExW",
     reinterpret_cast<const void*>(&RecordDeleteKeyEx)},
    {L"shell32.dll", "SHChangeNotify",
     reinterpret_cast<const void*>(&RecordShellNotify)},
};

// A lookup of a recorded function finds its recorder, and a lookup of
// GetProcAddress finds this, so that the addresses looked up with the address
// found are recorded too (NSIS scripts call GetProcAddress so); any other
// lookup is answered as asked.
FARPROC WINAPI RecordingGetProcAddress(HMODULE module, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) {
    if (module == GetModuleHandleW(L"kernel32.dll") &&
        std::strcmp(name, "GetProcAddress") == 0) {
      return reinterpret_cast<FARPROC>(
          reinterpret_cast<INT_PTR>(&RecordingGetProcAddress));
    }
    for (const Recorded& recorded : kRecorded) {
      if (module == GetModuleHandleW(recorded.dll) &&
          std::strcmp(name, recorded.function) == 0) {
        return reinterpret_cast<FARPROC>(
            reinterpret_cast<INT_PTR>(recorded.recorder));
      }
    }
  }
  return GetProcAddress(module, name);
}

// The address of dll's export name; dll is loaded already.
template <typename Function>
Function Resolve(const wchar_t* dll, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(dll), name)));
}

// Whether path lies in the Windows folder, as the system's own modules do.
bool SystemModule(const std::wstring& path) {
  wchar_t folder[MAX_PATH];
  std::wstring prefix(folder, GetWindowsDirectoryW(folder, MAX_PATH));
  prefix += L'\\';
  return path.size() > prefix.size() &&
         CompareStringOrdinal(path.c_str(), static_cast<int>(prefix.size()),
                              prefix.c_str(), static_cast<int>(prefix.size()),
                              TRUE) == CSTR_EQUAL;
}

std::vector<HMODULE> LoadedModules() {
  std::vector<HMODULE> modules(1024);
  DWORD bytes = 0;
  K32EnumProcessModules(GetCurrentProcess(), modules.data(),
                        static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                        &bytes);
  modules.resize(
      std::min<std::size_t>(modules.size(), bytes / sizeof(HMODULE)));
  return modules;
}

}  // namespace

extern "C" BOOL WINAPI RecordCalls() {
  wchar_t path[MAX_PATH];
  const DWORD length =
      GetEnvironmentVariableW(L"VELMORA_CALL_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return FALSE;
  }
  logPath.assign(path, length);
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
      reinterpret_cast<LPCWSTR>(&RecordCalls), &self);
  // Loaded for the rest of the process, as this DLL is.
  LoadLibraryW(L"advapi32.dll");
  LoadLibraryW(L"shell32.dll");
  createKey = Resolve<decltype(createKey)>(L"advapi32.dll", "RegCreateKeyExW");
  openKey = Resolve<decltype(openKey)>(L"advapi32.dll", "RegOpenKeyExW");
  deleteKey = Resolve<decltype(deleteKey)>(L"advapi32.dll", "RegDeleteKeyW");
  deleteKeyEx =
      Resolve<decltype(deleteKeyEx)>(L"advapi32.dll", "RegDeleteKeyExW");
  shellNotify =
      Resolve<decltype(shellNotify)>(L"shell32.dll", "SHChangeNotify");
  const void* getProcAddress = reinterpret_cast<const void*>(
      Resolve<FARPROC>(L"kernel32.dll", "GetProcAddress"));
  for (const HMODULE module : LoadedModules()) {
    const std::wstring name(path, GetModuleFileNameW(module, path, MAX_PATH));
    if (module == self || SystemModule(name)) {
      continue;
    }
    for (const Recorded& recorded : kRecorded) {
      ReplaceImportedAddress(module,
                             reinterpret_cast<const void*>(Resolve<FARPROC>(
                                 recorded.dll, recorded.function)),
                             recorded.recorder);
    }
    ReplaceImportedAddress(
        module, getProcAddress,
        reinterpret_cast<const void*>(&RecordingGetProcAddress));
  }
  return TRUE;
}
