#include "CallRecorder.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "FunctionEntry.h"
#include "HostCallText.h"

namespace {

// The functions as they were, which the recorders call.
const void* createKey = nullptr;
const void* openKey = nullptr;
const void* deleteKey = nullptr;
const void* deleteKeyEx = nullptr;
const void* shellNotify = nullptr;
bool redirected = false;

// function, called as what it is.
template <typename Function>
Function Original(const void* function) {
  return reinterpret_cast<Function>(const_cast<void*>(function));
}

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

// The path of the module that holds address; empty when none does.
std::wstring ModulePath(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module)) {
    return L"";
  }
  wchar_t path[MAX_PATH];
  return std::wstring(path, GetModuleFileNameW(module, path, MAX_PATH));
}

// Whether path lies in the system folder, as the system's own modules do.
bool SystemModule(const std::wstring& path) {
  wchar_t folder[MAX_PATH];
  std::wstring prefix(folder, GetSystemDirectoryW(folder, MAX_PATH));
  prefix += L'\\';
  return path.size() > prefix.size() &&
         CompareStringOrdinal(path.c_str(), static_cast<int>(prefix.size()),
                              prefix.c_str(), static_cast<int>(prefix.size()),
                              TRUE) == CSTR_EQUAL;
}

// The log that VELMORA_CALL_LOG names now; empty when it is unset.
std::wstring LogPath() {
  wchar_t path[MAX_PATH];
  const DWORD length =
      GetEnvironmentVariableW(L"VELMORA_CALL_LOG", path, MAX_PATH);
  return length < MAX_PATH ? std::wstring(path, length) : L"";
}

// Appends "MODULE CALL" and LF, in one write, to the log for a call from a
// module that is not the system's, while there is a log.
void Record(const void* returnAddress, const std::string& call) {
  const std::wstring log = LogPath();
  const std::wstring module = ModulePath(returnAddress);
  if (log.empty() || SystemModule(module)) {
    return;
  }
  const std::string name =
      module.empty()
          ? "unknown-module"
          : velmora::Printable(module.substr(module.find_last_of(L"\\/") + 1));
  const std::string line = name + " " + call + "\n";
  const HANDLE file =
      CreateFileW(log.c_str(), FILE_APPEND_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
  CloseHandle(file);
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
  const LSTATUS status = Original<decltype(&RegCreateKeyExW)>(createKey)(
      root, subKey, reserved, keyClass, options, access, security, result,
      disposition);
  const LastErrorKept kept;
  Record(__builtin_return_address(0),
         KeyCall("RegCreateKeyExW", root, subKey, ", " + Hex(access), status));
  return status;
}

LSTATUS WINAPI RecordOpenKey(HKEY root, LPCWSTR subKey, DWORD options,
                             REGSAM access, PHKEY result) {
  const LSTATUS status = Original<decltype(&RegOpenKeyExW)>(openKey)(
      root, subKey, options, access, result);
  const LastErrorKept kept;
  Record(__builtin_return_address(0),
         KeyCall("RegOpenKeyExW", root, subKey,
                 ", " + Hex(access) +
                     (options == REG_OPTION_OPEN_LINK ? ", REG_OPTION_OPEN_LINK"
                      : options != 0 ? ", options " + Hex(options)
                                     : ""),
                 status));
  return status;
}

LSTATUS WINAPI RecordDeleteKey(HKEY root, LPCWSTR subKey) {
  const LSTATUS status =
      Original<decltype(&RegDeleteKeyW)>(deleteKey)(root, subKey);
  const LastErrorKept kept;
  Record(__builtin_return_address(0),
         KeyCall("RegDeleteKeyW", root, subKey, "", status));
  return status;
}

LSTATUS WINAPI RecordDeleteKeyEx(HKEY root, LPCWSTR subKey, REGSAM view,
                                 DWORD reserved) {
  const LSTATUS status = Original<decltype(&RegDeleteKeyExW)>(deleteKeyEx)(
      root, subKey, view, reserved);
  const LastErrorKept kept;
  Record(__builtin_return_address(0),
         KeyCall("RegDeleteKeyExW", root, subKey, ", " + Hex(view), status));
  return status;
}

void WINAPI RecordShellNotify(LONG eventId, UINT flags, LPCVOID item1,
                              LPCVOID item2) {
  Original<decltype(&SHChangeNotify)>(shellNotify)(eventId, flags, item1,
                                                   item2);
  const LastErrorKept kept;
  Record(__builtin_return_address(0),
         velmora::DescribeShellNotify(eventId, flags, item1, item2));
}

struct Recorded {
  const wchar_t* dll;
  const char* function;
  const void* recorder;
  const void** original;  // where the recorder finds the function as it was
};

const Recorded kRecorded[] = {
    {L"advapi32.dll", "RegCreateKeyExW",
     reinterpret_cast<const void*>(&RecordCreateKey), &createKey},
    {L"advapi32.dll", "RegOpenKeyExW",
     reinterpret_cast<const void*>(&RecordOpenKey), &openKey},
    {L"advapi32.dll", "RegDeleteKeyW",
     reinterpret_cast<const void*>(&RecordDeleteKey), &deleteKey},
    {L"advapi32.dll", "RegDeleteKeyExW",
     reinterpret_cast<const void*>(&RecordDeleteKeyEx), &deleteKeyEx},
    {L"shell32.dll", "SHChangeNotify",
     reinterpret_cast<const void*>(&RecordShellNotify), &shellNotify},
};

}  // namespace

extern "C" BOOL WINAPI RecordCalls() {
  if (LogPath().empty()) {
    return FALSE;
  }
  if (redirected) {
    return TRUE;
  }
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
      reinterpret_cast<LPCWSTR>(&RecordCalls), &self);
  for (const Recorded& recorded : kRecorded) {
    // Loaded for the rest of the process, as this DLL is.
    void* function = reinterpret_cast<void*>(
        GetProcAddress(LoadLibraryW(recorded.dll), recorded.function));
    *recorded.original = function != nullptr
                             ? RedirectEntry(function, recorded.recorder)
                             : nullptr;
    if (*recorded.original == nullptr) {
      return FALSE;
    }
  }
  redirected = true;
  return TRUE;
}
