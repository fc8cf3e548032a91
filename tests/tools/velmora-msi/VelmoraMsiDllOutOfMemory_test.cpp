// velmora-msi.dll running out of memory inside an entry, as msiexec's
// custom-action server sees it: each of the DLL's allocations in one call
// fails in turn, through its own import of msvcrt's malloc, alone or with
// every allocation after it (the heap exhausted), in a process that has the
// shared GCC runtime (libgcc_s_dw2-1.dll) loaded before the DLL and in one
// that has not. Each time the entry must do exactly what it does when
// memory suffices, or answer what it answers when memory runs out: a
// registration ERROR_INSTALL_FAILURE (the installation then rolls back), a
// removal ERROR_SUCCESS (the removal of the product or the rollback goes on);
// with every key closed exactly once, and the process still running.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "BesideThisProgram.h"
#include "CustomActionHost.h"
#include "MallocFailure.h"
#include "OwnProcess.h"
#include "RecordingHost.h"
#include "RegistryRedirect.h"

namespace velmora {
namespace {

const std::wstring kPath = L"C:\\Program Files\\Pavex Tools\\pavex.exe";
const std::u16string kKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";

// A registry for one call: empty, or holding the key for the path.
void Prepare(RecordingHost& host, bool registered) {
  if (registered) {
    host.PutValue(
        kKey, u"",
        {REG_SZ, TextBytes(std::u16string(kPath.begin(), kPath.end()))});
  }
}

std::string Quoted(const std::vector<std::wstring>& lines) {
  std::string text;
  for (const std::wstring& line : lines) {
    text += " '" + std::string(line.begin(), line.end()) + "'";
  }
  return text;
}

// A copy of velmora-msi.dll loaded from copyPath (its own, so that a test's
// copy loads afresh), with its registry and malloc redirected and its
// notifications in the host's log; it is unloaded when this ends.
class LoadedCopy {
 public:
  explicit LoadedCopy(const std::wstring& copyPath)
      : redirected(LoadRedirected(copyPath)) {}
  ~LoadedCopy() {
    if (redirected.module != nullptr) {
      FreeLibrary(redirected.module);
    }
  }
  LoadedCopy(const LoadedCopy&) = delete;
  LoadedCopy& operator=(const LoadedCopy&) = delete;

  const RedirectedDll redirected;
};

// Makes allocation number n (from 0) of each call of entry fail by model, n
// from the first on until a call meets no failure, on a registry that holds
// the key for the path (registered) or none, each call made with the DLL that
// loaded() gives; returns what broke the promise, one line per failure
// point, and counts the failures. The promise: the entry answers outOfMemory,
// or it does exactly what it does when memory suffices (the same result, log
// and registry; an allocation whose failure changes nothing, such as one for
// the dry run's own log, may fail without changing the entry's answer), and it
// leaves no key open.
template <typename Loaded>
std::vector<std::string> FailEachAllocation(CustomActionHost& installer,
                                            Loaded loaded, FailureModel model,
                                            const char* entry, bool registered,
                                            UINT outOfMemory,
                                            std::size_t& failures) {
  RecordingHost unfailed;
  Prepare(unfailed, registered);
  const UINT expected = installer.Call(loaded(), entry, kPath);
  const std::vector<std::wstring> expectedLines = installer.Logged();
  std::vector<std::string> broken;
  for (std::size_t n = 0;; ++n) {
    RecordingHost host;
    Prepare(host, registered);
    const HMODULE dll = loaded();
    ArmMallocFailure(model, n);
    const UINT result = installer.Call(dll, entry, kPath);
    mallocFailure.armed = false;
    const std::string at =
        std::string(entry) + ", allocation " + std::to_string(n) + ": ";
    if (!mallocFailure.happened) {
      if (result != expected || installer.Logged() != expectedLines) {
        broken.push_back(at + "no failure, yet result " +
                         std::to_string(result) + ", logged" +
                         Quoted(installer.Logged()));
      }
      return broken;
    }
    ++failures;
    if (result != outOfMemory &&
        (result != expected || installer.Logged() != expectedLines ||
         host.Keys() != unfailed.Keys())) {
      broken.push_back(at + "result " + std::to_string(result) + ", logged" +
                       Quoted(installer.Logged()));
    }
    if (host.OpenKeyCount() != 0 || host.BadCloses() != 0) {
      broken.push_back(at + std::to_string(host.OpenKeyCount()) +
                       " key(s) left open, " +
                       std::to_string(host.BadCloses()) + " bad close(s)");
    }
  }
}

// The entries, how velmora.wxi has them run, and what each answers when
// memory runs out: a registration fails (the installation rolls back), a
// removal and a rollback go on.
const struct {
  const char* entry;
  bool registered;
  UINT outOfMemory;
} kCases[] = {
    {"VelmoraRegister", false, ERROR_INSTALL_FAILURE},
    {"VelmoraRegister", true, ERROR_INSTALL_FAILURE},
    {"VelmoraUnregister", false, ERROR_SUCCESS},
    {"VelmoraRegisterRollback", false, ERROR_SUCCESS},
};

// Where this test's copies of velmora-msi.dll go.
std::wstring CopyPath(const wchar_t* copyName) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + copyName;
}

// velmora-msi.dll (a copy of its own, so that each case loads it afresh) after
// libgcc_s_dw2-1.dll when sharedFirst, every entry's allocations failing by
// both models in one loaded copy.
void ExpectFailureAndEveryKeyClosedAtEachAllocation(bool sharedFirst,
                                                    const wchar_t* copyName) {
  HMODULE runtime = nullptr;
  if (sharedFirst) {
    runtime = LoadLibraryW(BesideThisProgram(L"libgcc_s_dw2-1.dll").c_str());
    ASSERT_NE(runtime, nullptr) << "libgcc_s_dw2-1.dll did not load";
  } else {
    ASSERT_EQ(GetModuleHandleW(L"libgcc_s_dw2-1.dll"), nullptr)
        << "libgcc_s_dw2-1.dll is loaded already";
  }
  const std::wstring copy = CopyPath(copyName);
  ASSERT_TRUE(CopyFileW(BesideThisProgram(L"velmora-msi.dll").c_str(),
                        copy.c_str(), FALSE));
  {
    const LoadedCopy loaded(copy);
    ASSERT_EQ(loaded.redirected.problem, "");
    CustomActionHost installer;
    ASSERT_TRUE(installer.Ready());
    for (const FailureModel model : kFailureModels) {
      for (const auto& [entry, registered, outOfMemory] : kCases) {
        SCOPED_TRACE(Described(model) + ", " + entry +
                     (registered ? ", key present" : ", no key"));
        std::size_t failures = 0;
        EXPECT_EQ(FailEachAllocation(
                      installer, [&] { return loaded.redirected.module; },
                      model, entry, registered, outOfMemory, failures),
                  std::vector<std::string>{});
        EXPECT_GT(failures, 2u) << "allocations that failed";
      }
    }
  }
  DeleteFileW(copy.c_str());
  if (runtime != nullptr) {
    FreeLibrary(runtime);
  }
}

// In a process of its own: once loaded, the shared runtime stays in the
// process (Wine does not unload it again).
TEST(VelmoraMsiDllOutOfMemoryTest, ProcessWithoutTheSharedGccRuntime) {
  if (!InAProcessOfItsOwn()) {
    return;
  }
  ExpectFailureAndEveryKeyClosedAtEachAllocation(false,
                                                 L"velmora-msi-alone.dll");
}

// Everything that a throw inside the DLL sets up on first use belongs to its
// own statically linked runtime, which a fresh load of the image makes anew:
// with a copy loaded afresh for every call, each call's failure is the first
// that its runtime meets, as in a process that never threw before, when every
// allocation fails from that one on.
TEST(VelmoraMsiDllOutOfMemoryTest, EachFailureIsTheFirstOfAFreshlyLoadedDll) {
  const std::wstring copy = CopyPath(L"velmora-msi-fresh.dll");
  ASSERT_TRUE(CopyFileW(BesideThisProgram(L"velmora-msi.dll").c_str(),
                        copy.c_str(), FALSE));
  CustomActionHost installer;
  ASSERT_TRUE(installer.Ready());
  std::optional<LoadedCopy> loaded;
  const auto fresh = [&] {
    loaded.reset();
    EXPECT_EQ(GetModuleHandleW(copy.c_str()), nullptr)
        << "the copy of velmora-msi.dll is still loaded";
    loaded.emplace(copy);
    EXPECT_EQ(loaded->redirected.problem, "");
    return loaded->redirected.module;
  };
  for (const auto& [entry, registered, outOfMemory] : kCases) {
    SCOPED_TRACE(std::string(entry) +
                 (registered ? ", key present" : ", no key"));
    std::size_t failures = 0;
    EXPECT_EQ(FailEachAllocation(installer, fresh, FailureModel::AllFromThenOn,
                                 entry, registered, outOfMemory, failures),
              std::vector<std::string>{});
    EXPECT_GT(failures, 2u) << "allocations that failed";
  }
  loaded.reset();
  DeleteFileW(copy.c_str());
}

TEST(VelmoraMsiDllOutOfMemoryTest, ProcessThatLoadedTheSharedGccRuntimeFirst) {
  ExpectFailureAndEveryKeyClosedAtEachAllocation(true,
                                                 L"velmora-msi-shared.dll");
}

}  // namespace
}  // namespace velmora
