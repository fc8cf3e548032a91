// velmora.nsh in real installers, built by makensis against the install tree
// and run silently (/S) in this program's own prefix, as their users run them.
// It runs in the folder that holds them:
//   example/pavex-setup-x86.exe   the example of docs/installers.md, its
//                                 32-bit installer, built from the release
//                                 zip by that guide's commands
//   calls/calls.exe               calls.nsi: the calls listed in calls.txt,
//                                 and what each left in results.txt; it
//                                 writes its uninstaller,
//                                 calls-uninstall.exe, beside it
//   calls-old-define/             calls.nsi with a VELMORA_DLL that names no
//                                 file, as an old script may define it
//   calls-recorded/               calls.nsi that records its process's
//                                 registry and shell calls (CallRecording.h)
// calls.nsi installs no file. The runs of the table are shown, not silent, so
// that their details exist to be read back: the test runs under a display.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "CallRecording.h"
#include "FullPath.h"
#include "HostCallText.h"
#include "ProgramRun.h"
#include "RegistrationOutcomes.h"
#include "ShellFixture.h"
#include "UnelevatedToken.h"
#include "Utf16Lines.h"

namespace {

// Where the example installs by default, and another folder for it.
const std::wstring kExampleFolder = L"C:\\Program Files\\Pavex Tools";
const std::wstring kExampleElsewhere = L"C:\\velmora-nsis\\P\u00e4vex zwei";

// Runs an NSIS installer or uninstaller with arguments after its quoted path:
// NSIS takes /D= and _?= only last and unquoted, spaces and all; with a
// token, as that token's user. The exit code (0: it completed).
long RunInstaller(const std::wstring& program, const std::wstring& arguments,
                  HANDLE token = nullptr) {
  return RunCommandLine(program, QuotedArgument(program) + L" " + arguments, {},
                        token);
}

// An NSIS uninstaller run in place (_?=), so that it is waited for; it
// would otherwise start a copy of itself and end at once.
long RunUninstaller(const std::wstring& folder) {
  return RunInstaller(folder + L"\\uninstall.exe", L"/S _?=" + folder);
}

void WriteUtf16File(const std::wstring& path, const std::wstring& text) {
  std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(text.data()),
             static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
}

enum class Side { kInstaller, kUninstaller };

std::string SideName(Side side) {
  return side == Side::kInstaller ? "in the installer" : "in the uninstaller";
}

// Makes calls with the calls.nsi installer (or its uninstaller) in folder:
// its exit code and results.txt, line by line.
struct CallsRun {
  long exitCode;
  std::vector<std::wstring> results;
};

// Whether the installer runs shown, with its details, or silently (/S).
enum class Shown { kNo, kYes };

CallsRun MakeCalls(const std::wstring& folder, Side side,
                   const std::vector<std::wstring>& calls,
                   Shown shown = Shown::kNo, HANDLE token = nullptr) {
  const std::wstring full = FullPath(folder);
  std::wstring text;
  for (const std::wstring& call : calls) {
    text += call + L"\r\n";
  }
  WriteUtf16File(full + L"\\calls.txt", text);
  DeleteFileW((full + L"\\results.txt").c_str());
  const std::wstring silent = shown == Shown::kYes ? L"" : L"/S ";
  const long exitCode = side == Side::kInstaller
                            ? RunInstaller(full + L"\\calls.exe", silent, token)
                            : RunInstaller(full + L"\\calls-uninstall.exe",
                                           silent + L"_?=" + full, token);
  return {exitCode, Utf16Lines(full + L"\\results.txt")};
}

// What calls.nsi writes for a call that left value in $VAR.
std::wstring Result(const std::wstring& call, const std::wstring& value) {
  return call + L" -> " + value;
}

std::wstring Register(const std::wstring& path) { return L"register " + path; }

std::wstring Unregister(const std::wstring& path) {
  return L"unregister " + path;
}

class VelmoraNshTest : public ShellFixture {
 protected:
  // calls.exe writes its uninstaller when it runs: once now, with no calls,
  // so that the uninstaller comes from this build's calls.exe.
  static void SetUpTestSuite() {
    ShellFixture::SetUpTestSuite();
    DeleteFileW(FullPath(L"calls\\calls-uninstall.exe").c_str());
    ASSERT_EQ(MakeCalls(L"calls", Side::kInstaller, {}).results,
              std::vector<std::wstring>{L"completed"});
  }

  // Run in place, the example's uninstallers leave themselves behind: each
  // test starts without the files that the installers write, so that what it
  // finds comes from its own installers.
  void SetUp() override {
    ShellFixture::SetUp();
    for (const std::wstring& folder : {kExampleFolder, kExampleElsewhere}) {
      DeleteFileW((folder + L"\\pavex.exe").c_str());
      DeleteFileW((folder + L"\\uninstall.exe").c_str());
    }
  }

  // That exeName's key registers path: its default value and its folder.
  static void ExpectRegistration(const std::wstring& exeName,
                                 const std::optional<std::wstring>& path) {
    SCOPED_TRACE(velmora::Printable(exeName));
    if (!path) {
      EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, exeName));
      return;
    }
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, exeName, L""), path);
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, exeName, L"Path"),
              FolderOf(*path));
  }
};

TEST_F(VelmoraNshTest, TheExampleInstallerRegistersItsProgramForTheShell) {
  ASSERT_EQ(RunInstaller(FullPath(L"example\\pavex-setup-x86.exe"), L"/S"), 0);
  const std::wstring program = kExampleFolder + L"\\pavex.exe";
  EXPECT_NE(GetFileAttributesW(program.c_str()), INVALID_FILE_ATTRIBUTES)
      << velmora::Printable(program) << " is not installed";
  ExpectRegistration(L"pavex6.exe", program);
  ExpectRegisteredStart(Start(Launcher::k32Bit, L"pavex6.exe", L"installed"),
                        Launcher::k32Bit, program, {"installed"});
}

TEST_F(VelmoraNshTest, TheExampleUninstallerRemovesTheRegistration) {
  ASSERT_EQ(RunInstaller(FullPath(L"example\\pavex-setup-x86.exe"), L"/S"), 0);
  ASSERT_TRUE(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
  EXPECT_EQ(RunUninstaller(kExampleFolder), 0);
  ExpectRegistration(L"pavex6.exe", std::nullopt);
  ExpectNotFound(Start(Launcher::k32Bit, L"pavex6.exe", L""), Launcher::k32Bit);
}

// Installed again elsewhere, the program's name moves to the new path; the
// first installation's uninstaller then leaves the key alone.
TEST_F(VelmoraNshTest, AnUninstallerLeavesAKeyThatNowRegistersAnotherPath) {
  const std::wstring installer = FullPath(L"example\\pavex-setup-x86.exe");
  ASSERT_EQ(RunInstaller(installer, L"/S"), 0);
  ASSERT_EQ(RunInstaller(installer, L"/S /D=" + kExampleElsewhere), 0);
  const std::wstring elsewhere = kExampleElsewhere + L"\\pavex.exe";
  ExpectRegistration(L"pavex6.exe", elsewhere);

  EXPECT_EQ(RunUninstaller(kExampleFolder), 0);
  ExpectRegistration(L"pavex6.exe", elsewhere);
  ExpectRegisteredStart(Start(Launcher::k32Bit, L"pavex6.exe", L"moved"),
                        Launcher::k32Bit, elsewhere, {"moved"});

  EXPECT_EQ(RunUninstaller(kExampleElsewhere), 0);
  ExpectRegistration(L"pavex6.exe", std::nullopt);
}

std::string Utf8(const std::wstring& text) {
  std::string bytes(static_cast<std::size_t>(WideCharToMultiByte(
                        CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        nullptr, 0, nullptr, nullptr)),
                    '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      bytes.data(), static_cast<int>(bytes.size()), nullptr,
                      nullptr);
  return bytes;
}

// The call of calls.nsi that makes the case.
std::wstring CallOf(const velmora::outcomes::Case& c) {
  using velmora::outcomes::Action;
  return std::wstring(c.action == Action::Register ? L"register"
                                                   : L"unregister") +
         (c.perUser ? L"user " : L" ") + c.path;
}

// What the macro must leave: $VAR (register: 1 when the library accepted the
// path; unregister: 1 when the key was removed) and the error flag, set when
// the path was accepted but not written, or the removal refused.
std::wstring ResultOf(const velmora::outcomes::Case& c) {
  using velmora::outcomes::Action;
  const bool value =
      c.action == Action::Register ? c.accepted : velmora::outcomes::Removes(c);
  const bool error =
      !c.succeeds && (c.action == Action::Unregister || c.accepted);
  return Result(CallOf(c), value ? L"1" : L"0") +
         (error ? L" (error flag)" : L"");
}

// The installer's string size, as calls.nsi wrote it from NSIS_MAX_STRLEN:
// no string of the installer, a line of its details included, holds more
// than one code unit less.
std::size_t StringSize(const std::wstring& folder) {
  std::ifstream file(FullPath(folder + L"\\string-size.txt").c_str());
  std::size_t size = 0;
  file >> size;
  EXPECT_GT(size, 0u) << "no string size in " << velmora::Printable(folder);
  return size;
}

// Every case of the one table, each in a run of its own, in the installer and
// in its uninstaller, shown (not silent), so that the details the user sees
// are read back: $VAR and the error flag as the case says, every register and
// the stack as they were, the core's line in the details, as long as the
// installer's strings hold it, and the advice after it, and the registry as
// the case leaves it.
TEST_F(VelmoraNshTest, EachCaseOfTheTableGivesItsResultLineAndRegistry) {
  const UnelevatedToken unelevated;
  for (const Side side : {Side::kInstaller, Side::kUninstaller}) {
    for (const velmora::outcomes::Case& c : velmora::outcomes::Cases()) {
      SCOPED_TRACE(std::string(c.name) + ", " + SideName(side));
      CallsRun run;
      {
        const velmora::outcomes::Arrangement arrangement(c);
        run = MakeCalls(L"calls", side, {CallOf(c)}, Shown::kYes,
                        c.elevated ? nullptr : unelevated.Get());
      }
      EXPECT_EQ(run.exitCode, 0);
      ASSERT_GE(run.results.size(), 2u);
      EXPECT_EQ(run.results.front(), ResultOf(c));
      EXPECT_EQ(run.results.back(), L"completed");
      std::vector<std::string> details;
      for (const std::wstring& line : run.results) {
        if (line.rfind(L"detail: ", 0) == 0) {
          details.push_back(Utf8(line.substr(8)));
        }
      }
      EXPECT_TRUE(
          velmora::outcomes::HasLine(c, details, StringSize(L"calls") - 1));
      EXPECT_TRUE(velmora::outcomes::HasAdvice(c, details, "advice: "));
      velmora::outcomes::CheckAfter(c);
    }
  }
}

// $VAR may be any variable, $0, $1 and $2 too, which the macros use
// themselves and restore: each holds the macro's result afterwards, and every
// other register is as it was (calls-var0, calls-var1 and calls-var2 are
// calls.nsi with those as $VAR).
TEST_F(VelmoraNshTest, ResultReachesVarWhenVarIsARegisterTheMacrosUse) {
  const std::wstring refused = L"C:\\Tools\\Pavex.exe";
  const std::vector<std::wstring> calls = {Register(kPavex), Register(refused),
                                           Unregister(kPavex),
                                           Unregister(kPavex)};
  for (const wchar_t* variant : {L"calls-var0", L"calls-var1", L"calls-var2"}) {
    for (const Side side : {Side::kInstaller, Side::kUninstaller}) {
      SCOPED_TRACE(velmora::Printable(variant) + ", " + SideName(side));
      RemoveRegistrations();
      EXPECT_EQ(
          MakeCalls(variant, side, calls).results,
          (std::vector<std::wstring>{
              Result(calls[0], L"1"), Result(calls[1], L"0"),
              Result(calls[2], L"1"), Result(calls[3], L"0"), L"completed"}));
      ExpectRegistration(L"pavex6.exe", std::nullopt);
    }
  }
}

// The plug-in is velmora: no velmora.dll is built in or loaded, so an old
// script's VELMORA_DLL, even one that names no file, changes nothing.
TEST_F(VelmoraNshTest, AnOldScriptsVelmoraDllDefineChangesNothing) {
  RemoveRegistrations();
  const CallsRun run =
      MakeCalls(L"calls-old-define", Side::kInstaller,
                {Register(kKestrelix), Unregister(kKestrelix)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.results,
            (std::vector<std::wstring>{Result(Register(kKestrelix), L"1"),
                                       Result(Unregister(kKestrelix), L"1"),
                                       L"completed"}));
  ExpectRegistration(L"kestrelix.exe", std::nullopt);
}

// What the plug-in hands to the shell, seen in the installer's own process:
// one notification after each change, and none when nothing changed (no key to
// remove, a key that registers another path).
TEST_F(VelmoraNshTest, EachChangeTellsTheShellOnceAfterIt) {
  const CallRecording recording;
  struct Step {
    std::wstring call;
    std::wstring result;
    bool notifies;
  };
  const std::vector<Step> steps = {
      {Register(kPavex), L"1", true},
      {Unregister(kPavex), L"1", true},
      {Unregister(kPavex), L"0", false},
      {Register(kPavexElsewhere), L"1", true},
      {Unregister(kPavex), L"0", false},
  };
  for (const Side side : {Side::kInstaller, Side::kUninstaller}) {
    RemoveRegistrations();
    for (const Step& step : steps) {
      SCOPED_TRACE(velmora::Printable(step.call) + ", " + SideName(side));
      recording.Clear();
      const CallsRun run = MakeCalls(L"calls-recorded", side, {step.call});
      EXPECT_EQ(run.results,
                (std::vector<std::wstring>{Result(step.call, step.result),
                                           L"completed"}));
      const std::vector<std::string> calls =
          recording.CallsOf("VelmoraNsis.dll");
      ASSERT_FALSE(calls.empty());
      const auto notifications = std::count_if(
          calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("SHChangeNotify(", 0) == 0;
          });
      EXPECT_EQ(notifications, step.notifies ? 1 : 0);
      // No key is created or deleted after it: the shell hears of the
      // change once the change is made (a read-back may follow).
      const auto notification =
          std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("SHChangeNotify(", 0) == 0;
          });
      for (auto later = notification; later != calls.end(); ++later) {
        EXPECT_NE(later->rfind("RegCreateKeyExW(", 0), 0u) << *later;
        EXPECT_NE(later->rfind("RegDeleteKey", 0), 0u) << *later;
      }
      // Nothing else in the installer touches the registry or the shell.
      EXPECT_EQ(recording.Calls().size(), calls.size());
    }
    ExpectRegistration(L"pavex6.exe", kPavexElsewhere);
  }
}

}  // namespace
