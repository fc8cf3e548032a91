// velmora.dll loaded and unloaded 10,000 times in one process, as a host that
// loads it for each registration does: each round LoadLibrary, ExtInit,
// ExtSet of an accepted path, of a refused one and of one whose call meets an
// exhausted heap (every allocation failing from one on, so that an exception
// is thrown and caught inside the DLL), ExtShut and FreeLibrary. The rounds
// leave no thread-local or fiber-local storage slot, handle or memory behind
// beyond what as many rounds of a control DLL leave, and the threads that
// start and end afterwards, and this program's exit, run without the
// unloaded image.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "BesideThisProgram.h"
#include "ImportTable.h"
#include "MallocFailure.h"
#include "RecordingHost.h"
#include "RepeatedLoads.h"
#include "ShellNotifications.h"

namespace velmora {
namespace {

template <typename Function>
Function Resolve(HMODULE dll, const char* name) {
  const auto function = reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(dll, name)));
  EXPECT_NE(function, nullptr) << name << " is not exported";
  return function;
}

void OneRound() {
  const HMODULE dll = LoadLibraryW(BesideThisProgram(L"velmora.dll").c_str());
  ASSERT_NE(dll, nullptr) << "velmora.dll did not load";
  const auto extInit = Resolve<ExtInitFunction>(dll, "ExtInit");
  const auto extSet = Resolve<ExtSetFunction>(dll, "ExtSet");
  const auto extShut = Resolve<ExtShutFunction>(dll, "ExtShut");
  ASSERT_TRUE(extInit != nullptr && extSet != nullptr && extShut != nullptr);
  ASSERT_TRUE(RecordShellNotificationsOf(dll));
  ASSERT_TRUE(ReplaceImport(dll, "msvcrt.dll", "malloc",
                            reinterpret_cast<const void*>(&FailingMalloc)));
  {
    RecordingHost host;
    const HostRegistryTable table = RecordingHost::Table();
    EXPECT_EQ(extInit(&table), 1);
    EXPECT_EQ(extSet(L"C:\\Program Files\\Pavex\\pavex.exe"), 1);
    EXPECT_EQ(extSet(L"C:\\Tools\\other.exe"), 0);
    ArmMallocFailure(FailureModel::AllFromThenOn, 8);
    EXPECT_EQ(extSet(L"C:\\Tools\\kestrelix.exe"), 0);
    EXPECT_TRUE(mallocFailure.happened);
    mallocFailure.armed = false;
    EXPECT_EQ(host.OpenKeyCount(), 0u);
    extShut();
  }
  FreeLibrary(dll);
}

TEST(VelmoraDllLoadsTest, TenThousandLoadsLeaveNothingBehind) {
  // SHELL32 stays loaded, as in a host that uses the shell itself: each load
  // of velmora.dll would otherwise load and unload it as well.
  const HMODULE shell = LoadLibraryW(L"shell32.dll");
  ASSERT_NE(shell, nullptr);
  ExpectNothingLeftBehind(OneRound);
  FreeLibrary(shell);
}

}  // namespace
}  // namespace velmora
