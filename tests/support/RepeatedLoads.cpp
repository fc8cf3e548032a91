#include "RepeatedLoads.h"

#include <gtest/gtest.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "BesideThisProgram.h"

namespace {

// How many handle values are probed: more than a leak of a handle a round
// could take over 10,000 rounds.
constexpr std::uintptr_t kHandlesProbed = 65536;

template <typename Allocate, typename Free>
std::size_t CountFree(Allocate allocate, DWORD none, Free release) {
  std::vector<DWORD> taken;
  for (DWORD slot = allocate(); slot != none; slot = allocate()) {
    taken.push_back(slot);
  }
  for (const DWORD slot : taken) {
    release(slot);
  }
  return taken.size();
}

void ControlRound() {
  const HMODULE control =
      LoadLibraryW(BesideThisProgram(L"control-dll.dll").c_str());
  ASSERT_NE(control, nullptr) << "control-dll.dll did not load";
  EXPECT_NE(GetProcAddress(control, "ControlEntry"), nullptr);
  FreeLibrary(control);
}

}  // namespace

ProcessResources CountResources() {
  ProcessResources counted;
  counted.freeTlsSlots =
      CountFree([] { return TlsAlloc(); }, TLS_OUT_OF_INDEXES, TlsFree);
  counted.freeFlsSlots =
      CountFree([] { return FlsAlloc(nullptr); }, FLS_OUT_OF_INDEXES, FlsFree);
  // Every handle value that names an open handle of the process (Wine counts
  // none for GetProcessHandleCount); handle values are multiples of four,
  // the lowest free one given first.
  for (std::uintptr_t value = 4; value < 4 * kHandlesProbed; value += 4) {
    DWORD flags = 0;
    counted.handles +=
        GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE;
  }
  // The memory committed to the process alone (its commit charge, which Wine
  // reports, where it reports no private usage).
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  counted.privateBytes = memory.PagefileUsage;
  return counted;
}

void ExpectNothingLeftBehind(const std::function<void()>& round,
                             const std::function<void()>& hostCalls,
                             int rounds) {
  const ProcessResources start = CountResources();
  for (int i = 0; i < rounds; ++i) {
    ControlRound();
    hostCalls();
  }
  const ProcessResources afterControl = CountResources();
  for (int i = 0; i < rounds; ++i) {
    round();
  }
  const ProcessResources end = CountResources();
  // Threads that start and end after the last unload: their start and end
  // reach every thread callback that a loaded image registered.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] { Sleep(1); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }

  const auto grew = [](std::size_t before, std::size_t after) {
    return static_cast<long long>(after) - static_cast<long long>(before);
  };
  SCOPED_TRACE(std::to_string(rounds) + " rounds each");
  EXPECT_EQ(grew(end.freeTlsSlots, afterControl.freeTlsSlots),
            grew(afterControl.freeTlsSlots, start.freeTlsSlots))
      << "TLS slots taken: control " << start.freeTlsSlots << " -> "
      << afterControl.freeTlsSlots << ", DLL -> " << end.freeTlsSlots;
  EXPECT_EQ(grew(end.freeFlsSlots, afterControl.freeFlsSlots),
            grew(afterControl.freeFlsSlots, start.freeFlsSlots))
      << "FLS slots taken: control " << start.freeFlsSlots << " -> "
      << afterControl.freeFlsSlots << ", DLL -> " << end.freeFlsSlots;
  EXPECT_LE(grew(afterControl.handles, end.handles),
            grew(start.handles, afterControl.handles))
      << "handles: control " << start.handles << " -> " << afterControl.handles
      << ", DLL -> " << end.handles;
  EXPECT_LT(grew(afterControl.privateBytes, end.privateBytes) -
                grew(start.privateBytes, afterControl.privateBytes),
            64 * 1024)
      << "private bytes: control " << start.privateBytes << " -> "
      << afterControl.privateBytes << ", DLL -> " << end.privateBytes;
}
