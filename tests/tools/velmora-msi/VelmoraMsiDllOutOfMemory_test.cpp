// velmora-msi.dll running out of memory inside an entry, as msiexec's
// custom-action server sees it: each of the DLL's allocations in one call
// fails in turn, through its own import of msvcrt's malloc, in a process that
// has the shared GCC runtime (libgcc_s_dw2-1.dll) loaded before the DLL and
// in one that has not. Each time the entry must do exactly what it does when
// memory suffices, or answer what it answers when memory runs out: a
// registration ERROR_INSTALL_FAILURE (the installation then rolls back), a
// removal ERROR_SUCCESS (the removal of the product or the rollback goes on);
// with every key closed exactly once, and the process still running.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "BesideThisProgram.h"
#include "CustomActionHost.h"
#include "ImportTable.h"
#include "MallocFailure.h"
#include "OwnProcess.h"
#include "RecordingHost.h"
#include "ShellNotifications.h"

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

// Makes allocation number n (from 0) of each call of entry fail in turn, from
// the first on, until a call meets no failure, on a registry that holds the
// key for the path (registered) or none; returns what broke the promise, one
// line per failure point, and counts the failures. The promise: the entry
// answers outOfMemory, or it does exactly what it does when memory suffices
// (the same result, log and registry; an allocation whose failure changes
// nothing, such as one for the dry run's own log, may fail without changing
// the entry's answer), and it leaves no key open.
std::vector<std::string> FailEachAllocation(CustomActionHost& installer,
                                            HMODULE dll, const char* entry,
                                            bool registered, UINT outOfMemory,
                                            std::size_t& failures) {
  RecordingHost unfailed;
  Prepare(unfailed, registered);
  const UINT expected = installer.Call(dll, entry, kPath);
  const std::vector<std::wstring> expectedLines = installer.Logged();
  std::vector<std::string> broken;
  for (std::size_t n = 0;; ++n) {
    RecordingHost host;
    Prepare(host, registered);
    mallocFailure = {true, false, n};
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

// velmora-msi.dll (a copy of its own, so that each case loads it afresh) after
// libgcc_s_dw2-1.dll when sharedFirst, with its registry and malloc redirected.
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
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring copy = std::wstring(folder) + copyName;
  ASSERT_TRUE(CopyFileW(BesideThisProgram(L"velmora-msi.dll").c_str(),
                        copy.c_str(), FALSE));
  const HMODULE dll = LoadLibraryW(copy.c_str());
  ASSERT_NE(dll, nullptr) << "the copy of velmora-msi.dll did not load";
  ASSERT_EQ(RedirectRegistryToRecordingHost(dll), "")
      << "is not imported by velmora-msi.dll";
  ASSERT_TRUE(ReplaceImport(dll, "msvcrt.dll", "malloc",
                            reinterpret_cast<const void*>(&FailingMalloc)))
      << "velmora-msi.dll does not import malloc from msvcrt.dll";
  ASSERT_TRUE(RecordShellNotificationsOf(dll));

  CustomActionHost installer;
  ASSERT_TRUE(installer.Ready());
  // The first removal on a thread allocates the thread's slot for the
  // in-memory registry of the probe (MinGW's emulated thread-local storage),
  // and ends the process when that fails, as in any module that MinGW builds:
  // one call beforehand makes it, so that the failures below strike what the
  // entries themselves allocate.
  {
    RecordingHost host;
    ASSERT_EQ(installer.Call(dll, "VelmoraUnregister", kPath), ERROR_SUCCESS);
  }
  const struct {
    const char* entry;
    bool registered;
    UINT outOfMemory;
  } cases[] = {
      {"VelmoraRegister", false, ERROR_INSTALL_FAILURE},
      {"VelmoraRegister", true, ERROR_INSTALL_FAILURE},
      {"VelmoraUnregister", false, ERROR_SUCCESS},
      {"VelmoraRegisterRollback", false, ERROR_SUCCESS},
  };
  for (const auto& [entry, registered, outOfMemory] : cases) {
    SCOPED_TRACE(std::string(entry) +
                 (registered ? ", key present" : ", no key"));
    std::size_t failures = 0;
    EXPECT_EQ(FailEachAllocation(installer, dll, entry, registered, outOfMemory,
                                 failures),
              std::vector<std::string>{});
    EXPECT_GT(failures, 2u) << "allocations that failed";
  }
  FreeLibrary(dll);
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

TEST(VelmoraMsiDllOutOfMemoryTest, ProcessThatLoadedTheSharedGccRuntimeFirst) {
  ExpectFailureAndEveryKeyClosedAtEachAllocation(true,
                                                 L"velmora-msi-shared.dll");
}

}  // namespace
}  // namespace velmora
