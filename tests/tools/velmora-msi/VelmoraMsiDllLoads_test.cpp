// velmora-msi.dll loaded and unloaded 10,000 times in one process, as
// msiexec's custom-action server loads a DLL from the package's Binary table
// for an action and frees it after: each round LoadLibrary, VelmoraRegister in
// an installer session, the same once more with every allocation failing from
// one on (an exception thrown and caught inside the DLL), and FreeLibrary, its
// registry calls and notifications going to the recording host. The rounds
// leave nothing behind beyond what as many rounds of a control DLL leave, in
// which the session is asked what the two calls ask of it (RepeatedLoads.h).
#include <gtest/gtest.h>
#include <windows.h>

#include "BesideThisProgram.h"
#include "CustomActionHost.h"
#include "MallocFailure.h"
#include "RecordingHost.h"
#include "RegistryRedirect.h"
#include "RepeatedLoads.h"

namespace {

void OneRound(CustomActionHost& installer) {
  const RedirectedDll loaded =
      LoadRedirected(BesideThisProgram(L"velmora-msi.dll"));
  ASSERT_EQ(loaded.problem, "");
  const HMODULE dll = loaded.module;
  {
    velmora::RecordingHost host;
    EXPECT_EQ(installer.Call(dll, "VelmoraRegister",
                             L"C:\\Program Files\\Pavex\\pavex.exe"),
              ERROR_SUCCESS);
    ArmMallocFailure(FailureModel::AllFromThenOn, 8);
    EXPECT_EQ(
        installer.Call(dll, "VelmoraRegister", L"C:\\Tools\\kestrelix.exe"),
        ERROR_INSTALL_FAILURE);
    EXPECT_TRUE(mallocFailure.happened);
    mallocFailure.armed = false;
    EXPECT_EQ(host.OpenKeyCount(), 0u);
  }
  FreeLibrary(dll);
}

TEST(VelmoraMsiDllLoadsTest, TenThousandLoadsLeaveNothingBehind) {
  CustomActionHost installer;
  ASSERT_TRUE(installer.Ready());
  // SHELL32 stays loaded, as in msiexec's custom-action server.
  const HMODULE shell = LoadLibraryW(L"shell32.dll");
  ASSERT_NE(shell, nullptr);
  ExpectNothingLeftBehind([&] { OneRound(installer); },
                          [&] { installer.HostSideOfTwoCalls(); });
  FreeLibrary(shell);
}

}  // namespace
