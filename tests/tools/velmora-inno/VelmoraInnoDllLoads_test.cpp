// velmora-inno.dll loaded and unloaded 10,000 times in one process, as Setup
// loads it for the script's first call and unloads it (UnloadDLL, or at the
// end): each round LoadLibrary, VelmoraInnoRegister and VelmoraInnoLines, the
// registration once more with every allocation failing from one on (an
// exception thrown and caught inside the DLL), and FreeLibrary, its registry
// calls and notifications going to the recording host. The rounds leave
// nothing behind beyond what as many rounds of a control DLL leave
// (RepeatedLoads.h).
#include <gtest/gtest.h>
#include <windows.h>

#include "BesideThisProgram.h"
#include "MallocFailure.h"
#include "RecordingHost.h"
#include "RegistryRedirect.h"
#include "RepeatedLoads.h"

namespace {

// The entries as docs/installers.md declares them.
using CallEntry = INT(WINAPI*)(LPCWSTR path, INT perUser, INT uninstaller);
using LinesEntry = INT(WINAPI*)(LPWSTR buffer, INT size);

void OneRound() {
  const RedirectedDll loaded =
      LoadRedirected(BesideThisProgram(L"velmora-inno.dll"));
  ASSERT_EQ(loaded.problem, "");
  const HMODULE dll = loaded.module;
  const auto registerPath = reinterpret_cast<CallEntry>(
      reinterpret_cast<void*>(GetProcAddress(dll, "VelmoraInnoRegister")));
  const auto lines = reinterpret_cast<LinesEntry>(
      reinterpret_cast<void*>(GetProcAddress(dll, "VelmoraInnoLines")));
  ASSERT_TRUE(registerPath != nullptr && lines != nullptr);
  {
    velmora::RecordingHost host;
    EXPECT_EQ(registerPath(L"C:\\Program Files\\Pavex\\pavex.exe", 0, 0), 0);
    wchar_t text[256];
    EXPECT_GT(lines(text, 256), 0);
    ArmMallocFailure(FailureModel::AllFromThenOn, 8);
    EXPECT_NE(registerPath(L"C:\\Tools\\kestrelix.exe", 0, 0), 0);
    EXPECT_TRUE(mallocFailure.happened);
    mallocFailure.armed = false;
    EXPECT_EQ(host.OpenKeyCount(), 0u);
  }
  FreeLibrary(dll);
}

TEST(VelmoraInnoDllLoadsTest, TenThousandLoadsLeaveNothingBehind) {
  // SHELL32 stays loaded, as in Setup, which uses the shell itself.
  const HMODULE shell = LoadLibraryW(L"shell32.dll");
  ASSERT_NE(shell, nullptr);
  ExpectNothingLeftBehind(OneRound);
  FreeLibrary(shell);
}

}  // namespace
