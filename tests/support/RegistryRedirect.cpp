#include "RegistryRedirect.h"

#include <utility>

#include "ImportTable.h"
#include "MallocFailure.h"
#include "RecordingHost.h"
#include "ShellNotifications.h"

std::string RedirectRegistryToRecordingHost(HMODULE module) {
  const HostRegistryTable host = velmora::RecordingHost::Table();
  const std::pair<const char*, const void*> redirections[] = {
      {"RegCreateKeyExW", reinterpret_cast<const void*>(host.CreateKey)},
      {"RegOpenKeyExW", reinterpret_cast<const void*>(host.OpenKey)},
      {"RegSetValueExW", reinterpret_cast<const void*>(host.SetValue)},
      {"RegQueryValueExW", reinterpret_cast<const void*>(host.QueryValue)},
      {"RegCloseKey", reinterpret_cast<const void*>(host.CloseKey)},
  };
  for (const auto& [function, replacement] : redirections) {
    if (!ReplaceImport(module, "advapi32.dll", function, replacement)) {
      return function;
    }
  }
  return "";
}

RedirectedDll LoadRedirected(const std::wstring& path) {
  RedirectedDll loaded{LoadLibraryW(path.c_str()), ""};
  if (loaded.module == nullptr) {
    loaded.problem = "the DLL did not load";
  } else if (const std::string missing =
                 RedirectRegistryToRecordingHost(loaded.module);
             !missing.empty()) {
    loaded.problem = "the DLL does not import " + missing;
  } else if (!ReplaceImport(loaded.module, "msvcrt.dll", "malloc",
                            reinterpret_cast<const void*>(&FailingMalloc))) {
    loaded.problem = "the DLL does not import malloc from msvcrt.dll";
  } else if (!RecordShellNotificationsOf(loaded.module)) {
    loaded.problem = "the DLL does not import SHChangeNotify";
  }
  if (!loaded.problem.empty() && loaded.module != nullptr) {
    FreeLibrary(loaded.module);
    loaded.module = nullptr;
  }
  return loaded;
}
