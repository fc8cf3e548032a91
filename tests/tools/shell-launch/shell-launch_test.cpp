// On 32-bit Windows: velmora-host.exe registers the sample program's copies on
// the real registry, and shell-launch.exe starts them by their App Paths names
// through ShellExecuteExW, with their arguments and their folder on PATH.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppPathsKeys.h"
#include "BesideThisProgram.h"
#include "HostCallText.h"
#include "ShellFixture.h"
#include "StandardStream.h"

namespace {

const std::wstring kParameters = L"--from-shell \"two words\" \u00fcber \"\"";
const std::vector<std::string> kArguments = {"--from-shell", "two words",
                                             velmora::Utf8(L"\u00fcber"), ""};

class ShellLaunchTest : public ShellFixture {};

// Started by its path, not by a registered name, the program gets this
// process's PATH as it is.
TEST_F(ShellLaunchTest, StartsAProgramByItsPathAndShowsWhatItSaw) {
  const ShellStart start = Start(Launcher::k32Bit, kPavex, kParameters);
  ExpectStarted(start, Launcher::k32Bit, kPavex, kArguments);
  wchar_t path[32767];
  const DWORD length = GetEnvironmentVariableW(L"PATH", path, 32767);
  EXPECT_EQ(start.path, velmora::Utf8(std::wstring(path, length)));
}

TEST_F(ShellLaunchTest, SaysWhenTheShellStartsNothing) {
  ExpectNotFound(Start(Launcher::k32Bit, L"pavex6.exe", L""), Launcher::k32Bit);
  const ProgramRun usage =
      RunProgram(BesideThisProgram(L"shell-launch.exe"), {L"a", L"b", L"c"});
  EXPECT_EQ(usage.exitCode, 1u);
  EXPECT_TRUE(usage.err.starts_with("usage: shell-launch FILE [PARAMETERS]"))
      << usage.err;
}

TEST_F(ShellLaunchTest, RegisteredNamesStartTheirPrograms) {
  ASSERT_TRUE(Registered({kPavex, kKestrelix}));
  for (const auto& [name, program] :
       {std::pair{L"pavex6.exe", kPavex}, {L"kestrelix.exe", kKestrelix}}) {
    SCOPED_TRACE(velmora::Printable(std::wstring(name)));
    ExpectRegisteredStart(Start(Launcher::k32Bit, name, kParameters),
                          Launcher::k32Bit, program, kArguments);
  }
}

// Each step runs velmora-host with its arguments, then starts pavex6.exe: the
// shell starts the copy the step names (with its folder, and no other copy's,
// on PATH), or none once the registration is removed.
TEST_F(ShellLaunchTest, EachRegistrationMovesTheNameToItsPath) {
  struct Step {
    std::vector<std::wstring> hostArguments;
    std::optional<std::wstring> started;
  };
  const Step steps[] = {
      {{kPavex}, kPavex},
      {{kPavexElsewhere}, kPavexElsewhere},
      {{kPavex}, kPavex},
      {{L"--unregister", kPavex}, std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(velmora::Printable(step.hostArguments.back()));
    ASSERT_TRUE(Registered(step.hostArguments));
    const ShellStart start = Start(Launcher::k32Bit, L"pavex6.exe", L"moved");
    if (!step.started) {
      ExpectNotFound(start, Launcher::k32Bit);
      continue;
    }
    ExpectRegisteredStart(start, Launcher::k32Bit, *step.started, {"moved"});
    const std::vector<std::string> folders = PathFolders(start.path);
    for (const std::wstring& other : {kPavex, kPavexElsewhere}) {
      if (other != *step.started) {
        EXPECT_EQ(std::count(folders.begin(), folders.end(),
                             velmora::Utf8(FolderOf(other))),
                  0)
            << velmora::Printable(FolderOf(other))
            << " is still on PATH: " << start.path;
      }
    }
  }
}

// On 32-bit Windows there is one registry view: --view 32 and --view 64 write
// the same key as no view, and the shell finds the program.
TEST_F(ShellLaunchTest, ViewOptionsWriteTheOneViewOf32BitWindows) {
  for (std::vector<std::wstring> arguments : kViewOptions) {
    SCOPED_TRACE(ViewName(arguments));
    RemoveRegistrations();
    arguments.push_back(kPavex);
    ASSERT_TRUE(Registered(arguments));
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""), kPavex);
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path"),
              FolderOf(kPavex));
    ExpectRegisteredStart(Start(Launcher::k32Bit, L"pavex6.exe", L"viewed"),
                          Launcher::k32Bit, kPavex, {"viewed"});
  }
}

// Wine's shell reads App Paths under HKEY_LOCAL_MACHINE only: a per-user
// registration neither starts a program on its own nor outranks the machine's.
TEST_F(ShellLaunchTest, TheShellReadsOnlyThePerMachineKey) {
  ASSERT_TRUE(Registered({L"--per-user", kPavexElsewhere}));
  ExpectNotFound(Start(Launcher::k32Bit, L"pavex6.exe", L""), Launcher::k32Bit);

  ASSERT_TRUE(Registered({kPavex}));
  ExpectRegisteredStart(Start(Launcher::k32Bit, L"pavex6.exe", L"both"),
                        Launcher::k32Bit, kPavex, {"both"});
}

}  // namespace
