// failing-velmora.dll: velmora.dll for a host under test whose heap runs out
// inside the library. A host loads it in velmora.dll's place (velmora-host
// --dll). Its ExtInit loads the real velmora.dll from beside itself and points
// that DLL's import of msvcrt's malloc at FailingMalloc; its ExtSet is the
// library's with every allocation failing from number N (from 0) of the call
// on, N being what the environment variable VELMORA_MALLOC_FAILS_FROM holds
// (none fail when it is unset), so that in a fresh process that failure is the
// first that the library's runtime ever meets. ExtShut unloads the library.
#include <velmora.h>

#include <string>

#include "ForwardedLibrary.h"
#include "ImportTable.h"
#include "MallocFailure.h"

namespace {

ForwardedLibrary library;

// The path of velmora.dll beside this DLL.
std::wstring VelmoraBesideThisDll() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&VelmoraBesideThisDll), &self);
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  const std::wstring file(path, length);
  return file.substr(0, file.find_last_of(L"\\/") + 1) + L"velmora.dll";
}

}  // namespace

// FALSE when the library cannot be loaded or refuses the table.
extern "C" BOOL WINAPI ExtInit(const HostRegistryTable* table) {
  const bool loaded =
      library.Load(VelmoraBesideThisDll()) &&
      ReplaceImport(library.Module(), "msvcrt.dll", "malloc",
                    reinterpret_cast<const void*>(&FailingMalloc));
  return loaded ? library.Init(table) : FALSE;
}

// The library's answer, its allocations failing from VELMORA_MALLOC_FAILS_FROM
// on; 0 before ExtInit.
extern "C" BOOL WINAPI ExtSet(LPCWSTR path) {
  wchar_t from[32];
  const DWORD length =
      GetEnvironmentVariableW(L"VELMORA_MALLOC_FAILS_FROM", from, 32);
  if (length > 0 && length < 32) {
    ArmMallocFailure(FailureModel::AllFromThenOn, std::stoul(from));
  }
  const BOOL result = library.Set(path);
  mallocFailure.armed = false;
  return result;
}

// The library's answer (1 before ExtInit); the library is unloaded.
extern "C" BOOL WINAPI ExtShut(void) { return library.ShutAndUnload(); }
