// velmora.dll running out of memory inside ExtSet, as a host sees it: each of
// the DLL's allocations in one call fails in turn, through its own import of
// msvcrt's malloc, in a host that has the shared GCC runtime
// (libgcc_s_dw2-1.dll on 32-bit Windows, libgcc_s_seh-1.dll on 64-bit
// Windows) loaded before the DLL and in one that has not. Each time ExtSet
// must answer 0 with every key closed exactly once, tell the shell exactly
// when a table call was made, and leave the process running.
//
// On 32-bit Windows the exception that running out of memory throws is
// unwound with the DLL's DWARF tables, which its own crtbegin.o registers with
// its own unwinder whatever the host has loaded; on 64-bit Windows with the
// image's own unwind tables (.pdata), which the system finds by address, and
// the toolchain's crtbegin.o, which registers nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "BesideThisProgram.h"
#include "ImportTable.h"
#include "MallocFailure.h"
#include "OwnProcess.h"
#include "RecordingHost.h"
#include "ShellNotifications.h"

namespace velmora {
namespace {

using Calls = std::vector<std::string>;

const char kNotification[] = "SHChangeNotify(0x8000000, 0, null, null)";
constexpr DWORD kRegSz = 1;
const std::u16string kPath = u"C:\\Program Files\\Pavex\\pavex.exe";
#if defined(_WIN64)
const wchar_t kSharedRuntime[] = L"libgcc_s_seh-1.dll";
#else
const wchar_t kSharedRuntime[] = L"libgcc_s_dw2-1.dll";
#endif
const std::u16string kKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";

// velmora.dll loaded for one case, after the shared runtime when sharedFirst,
// with its malloc failing on demand and its notifications in the host's log.
class LoadedVelmora {
 public:
  explicit LoadedVelmora(bool sharedFirst) {
    if (sharedFirst) {
      runtime = LoadLibraryW(BesideThisProgram(kSharedRuntime).c_str());
      if (runtime == nullptr) {
        problem = "the shared GCC runtime did not load";
        return;
      }
    } else if (GetModuleHandleW(kSharedRuntime) != nullptr) {
      problem = "the shared GCC runtime is loaded already";
      return;
    }
    dll = LoadLibraryW(BesideThisProgram(L"velmora.dll").c_str());
    if (dll == nullptr) {
      problem = "velmora.dll did not load";
      return;
    }
    extInit = reinterpret_cast<ExtInitFunction>(
        reinterpret_cast<void*>(GetProcAddress(dll, "ExtInit")));
    extSet = reinterpret_cast<ExtSetFunction>(
        reinterpret_cast<void*>(GetProcAddress(dll, "ExtSet")));
    const HostRegistryTable table = RecordingHost::Table();
    if (extInit == nullptr || extSet == nullptr || extInit(&table) != 1) {
      problem = "velmora.dll's exports did not answer";
    } else if (!ReplaceImport(dll, "msvcrt.dll", "malloc",
                              reinterpret_cast<const void*>(&FailingMalloc))) {
      problem = "velmora.dll does not import malloc from msvcrt.dll";
    } else if (!RecordShellNotificationsOf(dll)) {
      problem = "velmora.dll does not import SHChangeNotify";
    }
  }
  ~LoadedVelmora() {
    if (dll != nullptr) {
      FreeLibrary(dll);
    }
    if (runtime != nullptr) {
      FreeLibrary(runtime);
    }
  }
  LoadedVelmora(const LoadedVelmora&) = delete;
  LoadedVelmora& operator=(const LoadedVelmora&) = delete;

  // Empty when the DLL is ready, else what went wrong.
  const std::string& Problem() const { return problem; }

  // How often an allocation failed in the calls of FailEachAllocation, and how
  // often after table calls had been made.
  struct Failures {
    std::size_t total = 0;
    std::size_t afterCalls = 0;
  };

  // Makes allocation number n (from 0) of each ExtSet fail in turn, from the
  // first on, until a call meets no failure, with the values missing or
  // present; returns what broke the promise, one line per failure point.
  std::vector<std::string> FailEachAllocation(bool present,
                                              Failures& failures) const {
    std::vector<std::string> broken;
    for (std::size_t n = 0;; ++n) {
      RecordingHost host;
      if (present) {
        host.PutValue(kKey, u"", {kRegSz, TextBytes(kPath)});
        host.PutValue(kKey, u"Path", {kRegSz, TextBytes(kPath)});
      }
      mallocFailure = {true, false, n};
      const BOOL result = extSet(reinterpret_cast<LPCWSTR>(kPath.c_str()));
      mallocFailure.armed = false;
      const std::string at = (present ? "values present, allocation "
                                      : "values missing, allocation ") +
                             std::to_string(n) + ": ";
      const Calls& calls = host.Calls();
      const auto notifications = static_cast<std::size_t>(
          std::count(calls.begin(), calls.end(), kNotification));
      const bool notifiedLast =
          notifications == 1 && calls.back() == kNotification;
      if (!mallocFailure.happened) {
        if (result != 1 || !notifiedLast) {
          broken.push_back(at + "no failure, yet no registration");
        }
        return broken;
      }
      ++failures.total;
      failures.afterCalls += !calls.empty();
      if (result != 0) {
        broken.push_back(at + "answered " + std::to_string(result));
      }
      if (host.OpenKeyCount() != 0 || host.BadCloses() != 0) {
        broken.push_back(at + std::to_string(host.OpenKeyCount()) +
                         " key(s) left open, " +
                         std::to_string(host.BadCloses()) + " bad close(s)");
      }
      // Values may have been written once a table call was made: then one
      // notification, after the last call; before, none.
      if (calls.empty() ? notifications != 0 : !notifiedLast) {
        broken.push_back(at + std::to_string(notifications) +
                         " notification(s) among " +
                         std::to_string(calls.size()) + " call(s)");
      }
    }
  }

 private:
  HMODULE runtime = nullptr;
  HMODULE dll = nullptr;
  ExtInitFunction extInit = nullptr;
  ExtSetFunction extSet = nullptr;
  std::string problem;
};

void ExpectZeroAndEveryKeyClosedAtEachAllocation(const LoadedVelmora& velmora) {
  for (const bool present : {false, true}) {
    LoadedVelmora::Failures failures;
    SCOPED_TRACE(present ? "values present" : "values missing");
    EXPECT_EQ(velmora.FailEachAllocation(present, failures),
              std::vector<std::string>{});
    EXPECT_GT(failures.total, 2u) << "allocations that failed";
    // Reading a present value allocates: memory also runs out with a key
    // open and values possibly written.
    if (present) {
      EXPECT_GT(failures.afterCalls, 0u) << "no failure after a table call";
    }
  }
}

void ExpectTheSameInEightThreadsAtOnce(const LoadedVelmora& velmora) {
  constexpr int kThreads = 8;
  std::vector<std::string> broken[kThreads];
  LoadedVelmora::Failures failures[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (const bool present : {false, true}) {
        const std::vector<std::string> lines =
            velmora.FailEachAllocation(present, failures[t]);
        broken[t].insert(broken[t].end(), lines.begin(), lines.end());
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(broken[t], std::vector<std::string>{}) << "thread " << t;
    EXPECT_GT(failures[t].afterCalls, 0u) << "thread " << t;
  }
}

// In a process of its own: once loaded, the shared runtime stays in the
// process (Wine does not unload it again).
TEST(VelmoraDllOutOfMemoryTest, HostWithoutTheSharedGccRuntime) {
  if (!InAProcessOfItsOwn()) {
    return;
  }
  const LoadedVelmora velmora(false);
  ASSERT_EQ(velmora.Problem(), "");
  ExpectZeroAndEveryKeyClosedAtEachAllocation(velmora);
  ExpectTheSameInEightThreadsAtOnce(velmora);
}

TEST(VelmoraDllOutOfMemoryTest, HostThatLoadedTheSharedGccRuntimeFirst) {
  const LoadedVelmora velmora(true);
  ASSERT_EQ(velmora.Problem(), "");
  ExpectZeroAndEveryKeyClosedAtEachAllocation(velmora);
  ExpectTheSameInEightThreadsAtOnce(velmora);
}

}  // namespace
}  // namespace velmora
