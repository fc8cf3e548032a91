// velmora.dll running out of memory inside ExtSet, as a host sees it: each of
// the DLL's allocations in one call fails in turn, through its own import of
// msvcrt's malloc, alone or with every allocation after it (the heap
// exhausted), in a host that has the shared GCC runtime (libgcc_s_dw2-1.dll
// on 32-bit Windows, libgcc_s_seh-1.dll on 64-bit Windows) loaded before the
// DLL and in one that has not. Each time ExtSet must answer 0 with every key
// closed exactly once, tell the shell exactly when a table call was made, and
// leave the process running.
//
// On 32-bit Windows the exception that running out of memory throws is
// unwound with the DLL's DWARF tables, which the DLL's own runtime finds in
// its image (src/tools/velmora/runtime/UnwindTables.cpp) whatever the host
// has loaded; on 64-bit Windows with the image's own unwind tables (.pdata),
// which the system finds by address.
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

  // What one ExtSet did with allocation n (from 0) failing by model, the
  // values missing or present: whether an allocation failed, whether table
  // calls were made, and what broke the promise, one line each.
  struct FailedCall {
    bool happened = false;
    bool afterCalls = false;
    std::vector<std::string> broken;
  };
  FailedCall FailAt(FailureModel model, bool present, std::size_t n) const {
    RecordingHost host;
    if (present) {
      host.PutValue(kKey, u"", {REG_SZ, TextBytes(kPath)});
      host.PutValue(kKey, u"Path", {REG_SZ, TextBytes(kPath)});
    }
    ArmMallocFailure(model, n);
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
    FailedCall call{mallocFailure.happened, !calls.empty(), {}};
    if (!call.happened) {
      if (result != 1 || !notifiedLast) {
        call.broken.push_back(at + "no failure, yet no registration");
      }
      return call;
    }
    if (result != 0) {
      call.broken.push_back(at + "answered " + std::to_string(result));
    }
    if (host.OpenKeyCount() != 0 || host.BadCloses() != 0) {
      call.broken.push_back(at + std::to_string(host.OpenKeyCount()) +
                            " key(s) left open, " +
                            std::to_string(host.BadCloses()) + " bad close(s)");
    }
    // Values may have been written once a table call was made: then one
    // notification, after the last call; before, none.
    if (calls.empty() ? notifications != 0 : !notifiedLast) {
      call.broken.push_back(at + std::to_string(notifications) +
                            " notification(s) among " +
                            std::to_string(calls.size()) + " call(s)");
    }
    return call;
  }

 private:
  HMODULE runtime = nullptr;
  HMODULE dll = nullptr;
  ExtInitFunction extInit = nullptr;
  ExtSetFunction extSet = nullptr;
  std::string problem;
};

// How often an allocation failed in one sweep, and how often after table
// calls had been made.
struct Failures {
  std::size_t total = 0;
  std::size_t afterCalls = 0;
};

// Makes allocation number n (from 0) of each ExtSet fail by model, n from the
// first allocation on until a call meets no failure, with the values missing
// or present, each call made by velmora(); returns what broke the promise.
template <typename Velmora>
std::vector<std::string> FailEachAllocation(FailureModel model, bool present,
                                            Failures& failures,
                                            Velmora velmora) {
  std::vector<std::string> broken;
  for (std::size_t n = 0;; ++n) {
    const LoadedVelmora::FailedCall call = velmora(model, present, n);
    broken.insert(broken.end(), call.broken.begin(), call.broken.end());
    if (!call.happened) {
      return broken;
    }
    ++failures.total;
    failures.afterCalls += call.afterCalls;
  }
}

// Each sweep met enough failures, and some with a key open (reading a present
// value allocates: memory also runs out with values possibly written).
void ExpectManyFailures(const Failures& failures, bool present) {
  EXPECT_GT(failures.total, 2u) << "allocations that failed";
  if (present) {
    EXPECT_GT(failures.afterCalls, 0u) << "no failure after a table call";
  }
}

void ExpectZeroAndEveryKeyClosedAtEachAllocation(const LoadedVelmora& loaded,
                                                 FailureModel model) {
  for (const bool present : {false, true}) {
    Failures failures;
    SCOPED_TRACE(present ? "values present" : "values missing");
    EXPECT_EQ(FailEachAllocation(model, present, failures,
                                 [&](FailureModel m, bool p, std::size_t n) {
                                   return loaded.FailAt(m, p, n);
                                 }),
              std::vector<std::string>{});
    ExpectManyFailures(failures, present);
  }
}

void ExpectTheSameInEightThreadsAtOnce(const LoadedVelmora& loaded,
                                       FailureModel model) {
  constexpr int kThreads = 8;
  std::vector<std::string> broken[kThreads];
  Failures failures[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (const bool present : {false, true}) {
        const std::vector<std::string> lines =
            FailEachAllocation(model, present, failures[t],
                               [&](FailureModel m, bool p, std::size_t n) {
                                 return loaded.FailAt(m, p, n);
                               });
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

void ExpectEveryFailureAnsweredInBothModels(bool sharedFirst) {
  const LoadedVelmora velmora(sharedFirst);
  ASSERT_EQ(velmora.Problem(), "");
  for (const FailureModel model : kFailureModels) {
    SCOPED_TRACE(Described(model));
    ExpectZeroAndEveryKeyClosedAtEachAllocation(velmora, model);
    ExpectTheSameInEightThreadsAtOnce(velmora, model);
  }
}

// In a process of its own: once loaded, the shared runtime stays in the
// process (Wine does not unload it again).
TEST(VelmoraDllOutOfMemoryTest, HostWithoutTheSharedGccRuntime) {
  if (!InAProcessOfItsOwn()) {
    return;
  }
  ExpectEveryFailureAnsweredInBothModels(false);
}

// Everything that a throw inside the DLL sets up on first use (the
// unwinder's tables and register sizes, the thread's exception state, the
// emergency pool) belongs to the DLL's own statically linked runtime, which
// no other module of the process shares and which a fresh load of the image
// makes anew. So with velmora.dll loaded afresh for every call, each call's
// failure is the first that its runtime meets, as in a process where no
// exception was ever thrown before, when every allocation fails from that
// one on; the first of them also the first of a process of its own.
TEST(VelmoraDllOutOfMemoryTest, EachFailureIsTheFirstOfAFreshlyLoadedDll) {
  if (!InAProcessOfItsOwn()) {
    return;
  }
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "values present" : "values missing");
    Failures failures;
    EXPECT_EQ(FailEachAllocation(
                  FailureModel::AllFromThenOn, present, failures,
                  [](FailureModel m, bool p, std::size_t n) {
                    EXPECT_EQ(GetModuleHandleW(L"velmora.dll"), nullptr)
                        << "velmora.dll is still loaded";
                    const LoadedVelmora fresh(false);
                    EXPECT_EQ(fresh.Problem(), "");
                    return fresh.Problem().empty()
                               ? fresh.FailAt(m, p, n)
                               : LoadedVelmora::FailedCall{};
                  }),
              std::vector<std::string>{});
    ExpectManyFailures(failures, present);
  }
}

TEST(VelmoraDllOutOfMemoryTest, HostThatLoadedTheSharedGccRuntimeFirst) {
  ExpectEveryFailureAnsweredInBothModels(true);
}

}  // namespace
}  // namespace velmora
