#include "ForwardedLibrary.h"

namespace {

template <typename Function>
Function Resolve(HMODULE dll, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

}  // namespace

bool ForwardedLibrary::Load(const std::wstring& path) {
  if (library == nullptr) {
    library = LoadLibraryW(path.c_str());
    if (library == nullptr) {
      return false;
    }
    init = Resolve<ExtInitFunction>(library, "ExtInit");
    set = Resolve<ExtSetFunction>(library, "ExtSet");
    shut = Resolve<ExtShutFunction>(library, "ExtShut");
  }
  return init != nullptr && set != nullptr && shut != nullptr;
}

BOOL ForwardedLibrary::Init(const HostRegistryTable* table) const {
  return init != nullptr ? init(table) : FALSE;
}

BOOL ForwardedLibrary::Set(LPCWSTR path) const {
  return set != nullptr ? set(path) : FALSE;
}

BOOL ForwardedLibrary::ShutAndUnload() {
  const BOOL result = shut != nullptr ? shut() : TRUE;
  if (library != nullptr) {
    FreeLibrary(library);
  }
  library = nullptr;
  init = nullptr;
  set = nullptr;
  shut = nullptr;
  return result;
}
