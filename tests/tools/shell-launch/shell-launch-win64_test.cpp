// On 64-bit Windows: the 32-bit velmora-host.exe registers with no view,
// --view 32 and --view 64, and the 64-bit build's velmora-host.exe registers
// through the 64-bit velmora.dll; the registry is read back in its 32-bit and
// its 64-bit view, and the program is started by name through ShellExecuteExW
// from a 32-bit (shell-launch.exe) and a 64-bit process (shell-launch64.exe).
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "BesideThisProgram.h"
#include "ProgramRun.h"
#include "ShellFixture.h"

namespace {

const std::wstring kLinkedAppPaths =
    L"\\Registry\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
    L"Paths";

class ShellLaunchWin64Test : public ShellFixture {};

TEST_F(ShellLaunchWin64Test, RunsAsA32BitProcessOn64BitWindows) {
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_TRUE(wow64) << "this test program needs a win64 Wine prefix";
}

// Whatever view the 32-bit host chooses, the values are in both views, and
// the 32-bit and the 64-bit shell both start the program.
TEST_F(ShellLaunchWin64Test, EveryViewRegistersForBothShells) {
  for (std::vector<std::wstring> arguments : kViewOptions) {
    SCOPED_TRACE(ViewName(arguments));
    RemoveRegistrations();
    arguments.push_back(kKestrelix);
    ASSERT_TRUE(Registered(arguments));
    for (const REGSAM view :
         {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
      SCOPED_TRACE(view == KEY_WOW64_32KEY ? "read in the 32-bit view"
                                           : "read in the 64-bit view");
      EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"kestrelix.exe", L"", view),
                kKestrelix);
      EXPECT_EQ(
          AppPathsValue(HKEY_LOCAL_MACHINE, L"kestrelix.exe", L"Path", view),
          FolderOf(kKestrelix));
    }
    for (const Launcher launcher : {Launcher::k32Bit, Launcher::k64Bit}) {
      ExpectRegisteredStart(
          Start(launcher, L"kestrelix.exe", L"\"from both\" shells"), launcher,
          kKestrelix, {"from both", "shells"});
    }
  }
}

// The 32-bit view's App Paths key is a registry link to the 64-bit one: the
// two views are one key, so a name written or removed in either is written or
// removed in both.
TEST_F(ShellLaunchWin64Test, TheTwoViewsShareOneAppPathsKey) {
  HKEY link;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\"
                          L"CurrentVersion\\App Paths",
                          REG_OPTION_OPEN_LINK,
                          KEY_QUERY_VALUE | KEY_WOW64_64KEY, &link),
            ERROR_SUCCESS);
  wchar_t target[512];
  DWORD size = sizeof target;
  DWORD type = 0;
  const LSTATUS status =
      RegQueryValueExW(link, L"SymbolicLinkValue", nullptr, &type,
                       reinterpret_cast<BYTE*>(target), &size);
  RegCloseKey(link);
  ASSERT_EQ(status, ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_LINK));
  EXPECT_EQ(std::wstring(target, size / sizeof(wchar_t)), kLinkedAppPaths);

  ASSERT_TRUE(Registered({L"--view", L"32", kPavex}));
  EXPECT_EQ(
      RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", KEY_WOW64_64KEY),
      ERROR_SUCCESS);
  EXPECT_EQ(
      AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", KEY_WOW64_32KEY),
      std::nullopt);
}

// The 64-bit build's velmora-host.exe, beside the 64-bit velmora.dll, writes
// through the real 64-bit registry API: the values are in both views, both
// shells start the program, and its removal removes the key from both.
TEST_F(ShellLaunchWin64Test, A64BitHostRegistersForBothShellsAndRemoves) {
  const std::wstring host64 =
      BesideThisProgram(L"..\\x64\\bin\\velmora-host.exe");
  const ProgramRun registration = RunProgram(host64, {kPavex});
  ASSERT_EQ(registration.exitCode, 0u) << registration.err;
  for (const REGSAM view : {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", view),
              kPavex);
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path", view),
              FolderOf(kPavex));
  }
  for (const Launcher launcher : {Launcher::k32Bit, Launcher::k64Bit}) {
    ExpectRegisteredStart(Start(launcher, L"pavex6.exe", L"64-bit host"),
                          launcher, kPavex, {"64-bit", "host"});
  }

  const ProgramRun removal = RunProgram(host64, {L"--unregister", kPavex});
  EXPECT_EQ(removal.exitCode, 0u) << removal.err;
  for (const REGSAM view : {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
    EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", view));
  }
}

// Neither shell reads App Paths under HKEY_CURRENT_USER.
TEST_F(ShellLaunchWin64Test, NeitherShellReadsThePerUserKey) {
  ASSERT_TRUE(Registered({L"--per-user", kPavex}));
  for (const Launcher launcher : {Launcher::k32Bit, Launcher::k64Bit}) {
    ExpectNotFound(Start(launcher, L"pavex6.exe", L""), launcher);
  }
}

}  // namespace
