// velmora.iss in real setups, compiled by the Inno Setup compiler and run
// silently in this program's own prefix, as their users run them. It runs in
// the folder that test-folder.cmake lays out, and compiles there, before its
// tests:
//   example/pavex-setup.exe      docs/installers.md's example, against the
//                                unpacked release by that guide's commands
//                                (example/iscc-commands.txt)
//   example/pavex-user-setup.exe the example in its per-user form
//   calls/calls-setup.exe        calls.iss: the calls listed in calls.txt,
//                                and what each returned in results.txt (both
//                                in calls-run/)
//   calls-other-dll/             calls.iss with a DLL that is not
//                                velmora-inno.dll
//   calls-not-a-dll/             calls.iss with a file that is no DLL
//   calls-recorded/              calls.iss that switches call-recorder.dll
//                                on, which records what the setup's process
//                                hands to advapi32 and the shell
//                                (CallRecording.h)
// The example's 64-bit forms (example/pavex-setup-x64.exe and
// example/pavex-user-setup-x64.exe, the guide's commands with /DX64) are the
// tests of VelmoraIssX64Test, which this program runs alone in a win64
// prefix, and compiles there; its other tests run in a 32-bit one.
// calls.iss installs nothing but velmora-inno.dll; its calls take the shell
// tests' paths and the paths of the one table of outcomes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppPathsKeys.h"
#include "BesideThisProgram.h"
#include "CallRecording.h"
#include "FullPath.h"
#include "HostCallText.h"
#include "ProgramRun.h"
#include "RegistrationOutcomes.h"
#include "RunningProcesses.h"
#include "ShellFixture.h"
#include "StandardStream.h"
#include "UnelevatedToken.h"

namespace {

// Where the example installs by default, and another folder for it.
const std::wstring kExampleFolder = L"C:\\Program Files\\Pavex Tools";
const std::wstring kExampleElsewhere = L"C:\\velmora-inno\\P\u00e4vex zwei";
// Where calls.iss installs, for all users and for the current user (Wine has
// no folder for per-user programs, {autopf} in that mode).
const std::wstring kCallsFolder = L"C:\\velmora-inno\\calls";
const std::wstring kCallsUserFolder = L"C:\\velmora-inno\\calls-user";

const std::wstring kSilent = L"/VERYSILENT /SUPPRESSMSGBOXES";

// Compiles a script with ISCC in folder, with arguments as the command line
// gives them.
void Compile(const std::wstring& folder,
             const std::vector<std::wstring>& arguments) {
  const std::wstring iscc = FullPath(L"iscc\\ISCC.exe");
  const std::wstring here = FullPath(L".");
  SetCurrentDirectoryW(folder.c_str());
  const ProgramRun run = RunProgram(iscc, arguments);
  SetCurrentDirectoryW(here.c_str());
  ASSERT_EQ(run.exitCode, 0u)
      << "ISCC in " << velmora::Printable(folder) << " failed:\n"
      << run.out << run.err;
  for (const std::string& line : Lines(run.out)) {
    EXPECT_FALSE(line.starts_with("Warning")) << line;
  }
}

// ISCC's option that finds velmora.iss in the install tree.
std::wstring IncludeOption() {
  return L"/I" + FullPath(L"velmora\\share\\velmora\\inno");
}

// The stages that the setup or uninstaller with the id setup started and
// that are still running, for RunCommandLine to wait for: programs named
// *.tmp in a temporary folder. An uninstaller uninstalls in a copy of itself,
// _unins.tmp, which ends its original once it has uninstalled, and then goes
// on to its last event functions and removes {tmp}. (Other children, such as
// the desktop process that Wine starts with the first window, outlive it.)
std::vector<HANDLE> Stages(DWORD setup) {
  // The uninstaller's copy is still there when its original has ended, since
  // it ends it.
  std::vector<HANDLE> stages;
  for (const PROCESSENTRY32W& process : RunningProcesses()) {
    if (process.th32ParentProcessID == setup &&
        std::wstring_view(process.szExeFile).ends_with(L".tmp")) {
      HANDLE stage = OpenProcess(SYNCHRONIZE, FALSE, process.th32ProcessID);
      if (stage != nullptr) {
        stages.push_back(stage);
      }
    }
  }
  return stages;
}

// Runs a setup or uninstaller with arguments after its quoted path, and waits
// until it has ended with its stages. The exit code of program (0: it
// completed).
long RunSetup(const std::wstring& program, const std::wstring& arguments,
              HANDLE token = nullptr) {
  return RunCommandLine(program, QuotedArgument(program) + L" " + arguments,
                        Stages, token);
}

// The silent switches and a log in logs/ named name.log.
std::wstring SilentWithLog(const std::wstring& name) {
  return kSilent + L" /LOG=\"" + FullPath(L"logs\\" + name + L".log") + L"\"";
}

// The lines of a UTF-8 or UTF-16LE (with its BOM) text file, each without its
// line end, as UTF-8.
std::vector<std::string> FileLines(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), {}};
  if (text.starts_with("\xff\xfe")) {
    std::wstring wide((text.size() - 2) / sizeof(wchar_t), L'\0');
    text.copy(reinterpret_cast<char*>(wide.data()),
              wide.size() * sizeof(wchar_t), 2);
    text = velmora::Utf8(wide);
  } else if (text.starts_with("\xef\xbb\xbf")) {
    text.erase(0, 3);
  }
  if (!text.empty() && text.back() != '\n') {
    text += '\n';
  }
  return Lines(text);
}

// That a setup log holds line (after its time stamp).
::testing::AssertionResult LogHolds(const std::wstring& name,
                                    const std::string& line) {
  const std::vector<std::string> lines =
      FileLines(FullPath(L"logs\\" + name + L".log"));
  for (const std::string& logged : lines) {
    if (logged.ends_with("   " + line)) {
      return ::testing::AssertionSuccess();
    }
  }
  std::string text;
  for (const std::string& logged : lines) {
    if (logged.find("velmora") != std::string::npos) {
      text += "\n  " + logged;
    }
  }
  return ::testing::AssertionFailure()
         << velmora::Printable(name) << ".log has no line \"" << line
         << "\"; its lines that name velmora:" << text;
}

// Removes folder's files and then folder, when they are there.
void RemoveFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Each velmora DLL (velmora-inno.dll, velmora.dll) in a folder of the
// temporary folder, where setups and uninstallers keep {tmp}.
std::vector<std::string> DllsInTemporaryFolders() {
  wchar_t temporary[MAX_PATH + 1];
  const std::wstring folder(temporary, GetTempPathW(MAX_PATH + 1, temporary));
  std::vector<std::string> dlls;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      for (const wchar_t* name : {L"\\velmora-inno.dll", L"\\velmora.dll"}) {
        const std::wstring dll = folder + found.cFileName + name;
        if (Exists(dll)) {
          dlls.push_back(velmora::Utf8(dll));
        }
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return dlls;
}

// What a setup log's lines say after "velmora: ", each as velmora-inno.dll
// gave it.
std::vector<std::string> VelmoraLines(const std::wstring& name) {
  const std::string prefix = "   velmora: ";
  std::vector<std::string> lines;
  for (const std::string& logged :
       FileLines(FullPath(L"logs\\" + name + L".log"))) {
    const std::size_t at = logged.find(prefix);
    if (at != std::string::npos) {
      lines.push_back(logged.substr(at + prefix.size()));
    }
  }
  return lines;
}

enum class Side { kInstaller, kUninstaller };
enum class Mode { kAdministrative, kNonAdministrative };

std::string SideName(Side side) {
  return side == Side::kInstaller ? "in Setup" : "in the uninstaller";
}

// One calls.iss run: the exit code of the setup or uninstaller that made the
// calls and results.txt, line by line.
struct CallsRun {
  long exitCode;
  std::vector<std::string> results;
  // ended.txt: whether velmora-inno.dll was still loaded as the run ended.
  std::vector<std::string> ended;
};

std::wstring Register(const std::wstring& path) { return L"register " + path; }

std::wstring Unregister(const std::wstring& path) {
  return L"unregister " + path;
}

// What calls.iss writes for a call that returned outcome ("True", "False",
// perhaps with VelmoraError).
std::string Result(const std::wstring& call, const std::string& outcome) {
  return velmora::Utf8(call) + " -> " + outcome;
}

// The arguments of the guide's ISCC.exe commands
// (example/iscc-commands.txt), which are ASCII, a command each.
std::vector<std::vector<std::wstring>> ExampleCommands() {
  std::vector<std::vector<std::wstring>> commands;
  for (const std::string& command :
       FileLines(FullPath(L"example\\iscc-commands.txt"))) {
    std::vector<std::wstring>& arguments = commands.emplace_back();
    std::size_t begin = 0;
    for (std::size_t end = 0; end != std::string::npos; begin = end + 1) {
      end = command.find(' ', begin);
      const std::string argument = command.substr(begin, end - begin);
      arguments.emplace_back(argument.begin(), argument.end());
    }
  }
  return commands;
}

// Compiles the example by the guide's commands, in the folder they are run
// in: those for 64-bit Windows (with /DX64) or the others.
void CompileTheExample(bool x64) {
  for (const std::vector<std::wstring>& arguments : ExampleCommands()) {
    const bool for64Bit = std::find(arguments.begin(), arguments.end(),
                                    L"/DX64") != arguments.end();
    if (for64Bit == x64) {
      Compile(FullPath(L"example"), arguments);
    }
  }
}

// That exeName's key under root, in view, registers path: its default value
// and its folder; or, with no path, that there is no such key.
void ExpectRegistration(HKEY root, const std::wstring& exeName,
                        const std::optional<std::wstring>& path,
                        REGSAM view = 0) {
  SCOPED_TRACE(velmora::Printable(exeName) +
               (root == HKEY_LOCAL_MACHINE ? " per machine" : " per user"));
  if (!path) {
    EXPECT_TRUE(NoAppPathsKey(root, exeName, view));
    return;
  }
  EXPECT_EQ(AppPathsValue(root, exeName, L"", view), path);
  EXPECT_EQ(AppPathsValue(root, exeName, L"Path", view), FolderOf(*path));
}

// A form of the example for all users (setup, logging to logs/log.log)
// installs the program into folder and registers it under
// HKEY_LOCAL_MACHINE, read in view, and logs that it did; the program's path.
std::wstring ExpectAnInstallationForAllUsers(const std::wstring& setup,
                                             const std::wstring& log,
                                             const std::wstring& folder,
                                             REGSAM view) {
  EXPECT_EQ(RunSetup(FullPath(setup), SilentWithLog(log)), 0);
  const std::wstring program = folder + L"\\pavex.exe";
  EXPECT_TRUE(Exists(program))
      << velmora::Printable(program) << " is not installed";
  ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", program, view);
  EXPECT_TRUE(LogHolds(log, "velmora: registered: " + velmora::Utf8(program)));
  return program;
}

// A per-user form of the example (setup, logging to logs/log.log) installs
// into the user's own programs folder, which it names through
// {localappdata}, and registers the program under HKEY_CURRENT_USER, read in
// view, and not under HKEY_LOCAL_MACHINE in either view; its uninstaller
// removes the key and the folder.
void ExpectAPerUserInstallation(const std::wstring& setup,
                                const std::wstring& log, REGSAM view) {
  wchar_t local[MAX_PATH];
  const DWORD length =
      GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
  ASSERT_TRUE(length > 0 && length < MAX_PATH) << "no LOCALAPPDATA";
  const std::wstring folder =
      std::wstring(local, length) + L"\\Programs\\Pavex Tools";
  RemoveFolder(folder);
  ASSERT_EQ(RunSetup(FullPath(setup), SilentWithLog(log)), 0);
  const std::wstring program = folder + L"\\pavex.exe";
  EXPECT_TRUE(Exists(program))
      << velmora::Printable(program) << " is not installed";
  ExpectRegistration(HKEY_CURRENT_USER, L"pavex6.exe", program, view);
  for (const REGSAM machine :
       {REGSAM{KEY_WOW64_64KEY}, REGSAM{KEY_WOW64_32KEY}}) {
    ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", std::nullopt,
                       machine);
  }
  EXPECT_TRUE(LogHolds(log, "velmora: registered: " + velmora::Utf8(program)));

  EXPECT_EQ(RunSetup(folder + L"\\unins000.exe", kSilent), 0);
  ExpectRegistration(HKEY_CURRENT_USER, L"pavex6.exe", std::nullopt, view);
  EXPECT_FALSE(Exists(folder)) << velmora::Printable(folder) << " is left";
}

class VelmoraIssTest : public ShellFixture {
 protected:
  static void SetUpTestSuite() {
    ShellFixture::SetUpTestSuite();
    CreateDirectoryW(L"logs", nullptr);
    CreateDirectoryW(L"calls-run", nullptr);
    SetEnvironmentVariableW(L"VELMORA_INNO_CALLS",
                            FullPath(L"calls-run").c_str());
    CompileTheExample(false);
    const std::wstring include = IncludeOption();
    Compile(FullPath(L"."), {include, L"/Ocalls", L"calls.iss"});
    Compile(FullPath(L"."), {include, L"/DVelmoraDll=" + FullPath(L"other.dll"),
                             L"/Ocalls-other-dll", L"calls.iss"});
    Compile(FullPath(L"."),
            {include, L"/DVelmoraDll=" + FullPath(L"not-a-dll.dll"),
             L"/Ocalls-not-a-dll", L"calls.iss"});
    Compile(FullPath(L"."),
            {include,
             L"/DVelmoraRecorder=" + BesideThisProgram(L"call-recorder.dll"),
             L"/Ocalls-recorded", L"calls.iss"});
  }

  // Each test starts without the installations that the tests make, so that
  // what it finds comes from its own setups.
  void SetUp() override {
    ShellFixture::SetUp();
    for (const std::wstring& folder :
         {kExampleFolder, kExampleElsewhere, kCallsFolder, kCallsUserFolder}) {
      RemoveFolder(folder);
    }
  }

  // Where calls.iss installs in mode, and the switches that choose both.
  static std::wstring CallsFolder(Mode mode) {
    return mode == Mode::kAdministrative ? kCallsFolder : kCallsUserFolder;
  }

  static std::wstring CallsOptions(Mode mode) {
    return (mode == Mode::kAdministrative ? L" /ALLUSERS" : L" /CURRENTUSER") +
           std::wstring(L" /DIR=\"") + CallsFolder(mode) + L"\"";
  }

  // Installs calls.iss of variant in mode, making no calls.
  static void InstallCalls(const std::wstring& variant, Mode mode) {
    WriteCalls({});
    EXPECT_EQ(RunSetup(FullPath(variant + L"\\calls-setup.exe"),
                       kSilent + CallsOptions(mode)),
              0);
  }

  // Makes calls with the calls.iss setup of variant in mode, or with the
  // uninstaller of the installation in mode; logs to logs/log.log.
  // With a token, they run as its user.
  static CallsRun MakeCalls(const std::wstring& variant, Side side, Mode mode,
                            const std::vector<std::wstring>& calls,
                            const std::wstring& log, HANDLE token = nullptr) {
    WriteCalls(calls);
    DeleteFileW(FullPath(L"calls-run\\results.txt").c_str());
    DeleteFileW(FullPath(L"calls-run\\ended.txt").c_str());
    const long exitCode =
        side == Side::kInstaller
            ? RunSetup(FullPath(variant + L"\\calls-setup.exe"),
                       SilentWithLog(log) + CallsOptions(mode), token)
            : RunSetup(CallsFolder(mode) + L"\\unins000.exe",
                       SilentWithLog(log), token);
    return {exitCode, FileLines(FullPath(L"calls-run\\results.txt")),
            FileLines(FullPath(L"calls-run\\ended.txt"))};
  }

  // calls.txt, in UTF-8 with its BOM.
  static void WriteCalls(const std::vector<std::wstring>& calls) {
    std::ofstream file(FullPath(L"calls-run\\calls.txt").c_str(),
                       std::ios::binary | std::ios::trunc);
    file << "\xef\xbb\xbf";
    for (const std::wstring& call : calls) {
      file << velmora::Utf8(call) << "\r\n";
    }
  }
};

TEST_F(VelmoraIssTest, TheExampleSetupRegistersItsProgramForTheShell) {
  const std::wstring program = ExpectAnInstallationForAllUsers(
      L"example\\pavex-setup.exe", L"example", kExampleFolder, 0);
  ExpectRegisteredStart(Start(Launcher::k32Bit, L"pavex6.exe", L"installed"),
                        Launcher::k32Bit, program, {"installed"});
}

// The uninstaller removes the key, and with the rest of the installation the
// velmora-inno.dll that Setup installed for it and the copy it loaded.
TEST_F(VelmoraIssTest, TheExampleUninstallerRemovesTheKeyTheProgramAndTheDll) {
  ASSERT_EQ(RunSetup(FullPath(L"example\\pavex-setup.exe"), kSilent), 0);
  ASSERT_TRUE(Exists(kExampleFolder + L"\\velmora-inno.dll"));
  ASSERT_TRUE(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
  EXPECT_EQ(RunSetup(kExampleFolder + L"\\unins000.exe",
                     SilentWithLog(L"example-uninstall")),
            0);
  ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", std::nullopt);
  ExpectNotFound(Start(Launcher::k32Bit, L"pavex6.exe", L""), Launcher::k32Bit);
  EXPECT_TRUE(LogHolds(L"example-uninstall", "velmora: unregistered: " +
                                                 velmora::Utf8(kExampleFolder) +
                                                 "\\pavex.exe"));
  EXPECT_FALSE(Exists(kExampleFolder))
      << velmora::Printable(kExampleFolder) << " is left";
  EXPECT_EQ(DllsInTemporaryFolders(), std::vector<std::string>{});
}

// Installed again elsewhere, the program's name moves to the new path; the
// first installation's uninstaller then leaves the key alone.
TEST_F(VelmoraIssTest, AnUninstallerLeavesAKeyThatNowRegistersAnotherPath) {
  const std::wstring setup = FullPath(L"example\\pavex-setup.exe");
  ASSERT_EQ(RunSetup(setup, kSilent), 0);
  ASSERT_EQ(RunSetup(setup, kSilent + L" /DIR=\"" + kExampleElsewhere + L"\""),
            0);
  const std::wstring elsewhere = kExampleElsewhere + L"\\pavex.exe";
  ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", elsewhere);

  EXPECT_EQ(RunSetup(kExampleFolder + L"\\unins000.exe",
                     SilentWithLog(L"example-first-uninstall")),
            0);
  ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", elsewhere);
  EXPECT_TRUE(LogHolds(L"example-first-uninstall",
                       "velmora: left alone: " + velmora::Utf8(kExampleFolder) +
                           "\\pavex.exe: HKEY_LOCAL_MACHINE\\" +
                           velmora::Utf8(AppPathsKeyPath(L"pavex6.exe")) +
                           " registers '" + velmora::Utf8(elsewhere) +
                           "' instead"));
  ExpectRegisteredStart(Start(Launcher::k32Bit, L"pavex6.exe", L"moved"),
                        Launcher::k32Bit, elsewhere, {"moved"});

  EXPECT_EQ(RunSetup(kExampleElsewhere + L"\\unins000.exe", kSilent), 0);
  ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", std::nullopt);
  EXPECT_FALSE(Exists(kExampleElsewhere))
      << velmora::Printable(kExampleElsewhere) << " is left";
}

// When VelmoraRegister returns False, the example's own line in the log comes
// right after velmora's line, which says why: here, built with a DLL that
// lacks velmora-inno.dll's entries, that the DLL cannot be used.
TEST_F(VelmoraIssTest, TheExampleLogsWhyItsProgramIsNotRegistered) {
  std::vector<std::wstring> arguments = ExampleCommands().front();
  arguments.insert(
      arguments.end() - 1,
      {L"/DVelmoraDll=" + FullPath(L"other.dll"), L"/Fpavex-setup-other-dll"});
  Compile(FullPath(L"example"), arguments);
  ASSERT_EQ(RunSetup(FullPath(L"example\\pavex-setup-other-dll.exe"),
                     SilentWithLog(L"example-other-dll")),
            0);
  ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", std::nullopt);
  const std::vector<std::string> lines =
      FileLines(FullPath(L"logs\\example-other-dll.log"));
  const std::string why =
      "   velmora: not registered: " + velmora::Utf8(kExampleFolder) +
      "\\pavex.exe: velmora-inno.dll cannot be used: ";
  const auto reason =
      std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(why) != std::string::npos;
      });
  ASSERT_NE(reason, lines.end()) << "the log has no line \"" << why << "\"";
  ASSERT_NE(reason + 1, lines.end());
  EXPECT_TRUE((reason + 1)
                  ->ends_with("   pavex6.exe is not registered: the velmora "
                              "line above says why"))
      << *(reason + 1);
}

// The example's per-user form, in this 32-bit prefix (where a view changes
// nothing).
TEST_F(VelmoraIssTest, TheExampleInItsPerUserFormRegistersForTheCurrentUser) {
  ExpectAPerUserInstallation(L"example\\pavex-user-setup.exe", L"example-user",
                             0);
}

// The one table of outcomes, each case in a Setup run of its own, in
// administrative install mode or (per user) non administrative: the log holds
// the case's line after "velmora: ", the function gives its Boolean
// (VelmoraRegister True for a path the library accepted, VelmoraUnregister
// True when it removed the key) with VelmoraError empty, and the registry
// holds what the case says.
TEST_F(VelmoraIssTest, EachCaseOfTheOutcomesTableIsLoggedAndReturnedAsItSays) {
  using velmora::outcomes::Action;
  const UnelevatedToken unelevated;
  int number = 0;
  for (const velmora::outcomes::Case& c : velmora::outcomes::Cases()) {
    SCOPED_TRACE(c.name);
    // Each case's log is kept, as logs/table-N.log.
    const std::wstring log = L"table-" + std::to_wstring(++number);
    const bool returned = c.action == Action::Register
                              ? c.accepted
                              : velmora::outcomes::Removes(c);
    const std::wstring call =
        c.action == Action::Register ? Register(c.path) : Unregister(c.path);
    CallsRun run;
    {
      const velmora::outcomes::Arrangement arrangement(c);
      run = MakeCalls(
          L"calls", Side::kInstaller,
          c.perUser ? Mode::kNonAdministrative : Mode::kAdministrative, {call},
          log, c.elevated ? nullptr : unelevated.Get());
    }
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.results,
              (std::vector<std::string>{
                  Result(call, returned ? "True" : "False"), "completed"}));
    EXPECT_TRUE(velmora::outcomes::HasLine(c, VelmoraLines(log)));
    EXPECT_TRUE(velmora::outcomes::HasAdvice(c, VelmoraLines(log), "advice: "));
    velmora::outcomes::CheckAfter(c);
  }
}

// The compiler stops a setup whose [Setup], above the #include, turns off
// the application folder or the uninstaller that velmora-inno.dll in {app}
// needs.
TEST_F(VelmoraIssTest, TheCompilerStopsASetupWithoutAppFolderOrUninstaller) {
  const struct {
    const char* setting;
    std::string error;
  } cases[] = {
      {"CreateAppDir=no",
       "velmora.iss needs CreateAppDir=yes, the default: it installs "
       "velmora-inno.dll into {app} for the uninstaller, and with "
       "CreateAppDir=no {app} is the Windows folder; remove the CreateAppDir "
       "line"},
      {"Uninstallable=False",
       "velmora.iss needs Uninstallable=yes, the default: it installs "
       "velmora-inno.dll into {app} for the uninstaller, and without one "
       "nothing removes it; remove the Uninstallable line"},
  };
  const std::wstring script = FullPath(L"setting-off.iss");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    std::ofstream(script.c_str(), std::ios::binary | std::ios::trunc)
        << "[Setup]\r\nAppName=off\r\nAppVersion=1.0\r\n"
           "DefaultDirName={sd}\\off\r\n"
        << c.setting << "\r\n#include \"velmora.iss\"\r\n";
    const ProgramRun run = RunProgram(FullPath(L"iscc\\ISCC.exe"),
                                      {IncludeOption(), L"/O-", script});
    EXPECT_EQ(run.exitCode, 2u) << run.out << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos)
        << "ISCC's errors do not hold \"" << c.error << "\":\n"
        << run.err;
  }
}

// Without a usable velmora-inno.dll each call returns False, VelmoraError
// says why, nothing changes, and the setup still completes.
TEST_F(VelmoraIssTest, WithoutAUsableDllEachCallSaysWhy) {
  RemoveRegistrations();
  ASSERT_EQ(MakeCalls(L"calls", Side::kInstaller, Mode::kAdministrative,
                      {Register(kPavex)}, L"calls")
                .results,
            (std::vector<std::string>{Result(Register(kPavex), "True"),
                                      "completed"}));
  for (const wchar_t* variant : {L"calls-other-dll", L"calls-not-a-dll"}) {
    SCOPED_TRACE(velmora::Printable(std::wstring(variant)));
    const CallsRun run =
        MakeCalls(variant, Side::kInstaller, Mode::kAdministrative,
                  {Register(kKestrelix), Unregister(kPavex)}, L"calls-dll");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.results.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string begins =
          Result(i == 0 ? Register(kKestrelix) : Unregister(kPavex),
                 "False (VelmoraError: velmora-inno.dll cannot be used: ");
      const std::string ends =
          "; build the setup with the release's bin\\velmora-inno.dll)";
      EXPECT_TRUE(run.results[i].starts_with(begins) &&
                  run.results[i].ends_with(ends))
          << run.results[i] << "\ndoes not begin with\n"
          << begins << "\nand end with\n"
          << ends;
    }
    EXPECT_EQ(run.results[2], "completed");
    ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", kPavex);
    ExpectRegistration(HKEY_LOCAL_MACHINE, L"kestrelix.exe", std::nullopt);
  }
}

// An uninstaller whose {app} has lost velmora-inno.dll says so for each
// call, and uninstalls the rest.
TEST_F(VelmoraIssTest, AnUninstallerWithoutItsDllSaysWhy) {
  ASSERT_EQ(MakeCalls(L"calls", Side::kInstaller, Mode::kAdministrative,
                      {Register(kPavex)}, L"calls")
                .results,
            (std::vector<std::string>{Result(Register(kPavex), "True"),
                                      "completed"}));
  const std::wstring dll = kCallsFolder + L"\\velmora-inno.dll";
  ASSERT_TRUE(DeleteFileW(dll.c_str()));
  const CallsRun run =
      MakeCalls(L"calls", Side::kUninstaller, Mode::kAdministrative,
                {Unregister(kPavex)}, L"calls-without-dll");
  EXPECT_EQ(run.exitCode, 0);
  const std::string error = velmora::Utf8(dll) +
                            " is missing: Setup installs it there for the "
                            "uninstaller; run Setup again to put it back";
  EXPECT_EQ(
      run.results,
      (std::vector<std::string>{
          Result(Unregister(kPavex), "False (VelmoraError: " + error + ")"),
          "completed"}));
  EXPECT_TRUE(LogHolds(
      L"calls-without-dll",
      "velmora: not removed: " + velmora::Utf8(kPavex) + ": " + error));
  ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", kPavex);
  EXPECT_FALSE(Exists(kCallsFolder))
      << velmora::Printable(kCallsFolder) << " is left";
}

// In non administrative install mode (the user's choice, here /CURRENTUSER)
// the calls register under HKEY_CURRENT_USER, which needs no administrator,
// and the uninstaller, once {app} is removed, removes the keys there; the
// machine's key is left alone.
TEST_F(VelmoraIssTest, ANonAdministrativeInstallRegistersForTheCurrentUser) {
  PutAppPathsValue(HKEY_LOCAL_MACHINE, L"kestrelix.exe", L"", REG_SZ,
                   kKestrelix + L'\0');
  CallsRun run =
      MakeCalls(L"calls", Side::kInstaller, Mode::kNonAdministrative,
                {Register(kPavex), Register(kKestrelix)}, L"calls-user");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.results,
            (std::vector<std::string>{Result(Register(kPavex), "True"),
                                      Result(Register(kKestrelix), "True"),
                                      "completed"}));
  ExpectRegistration(HKEY_CURRENT_USER, L"pavex6.exe", kPavex);
  ExpectRegistration(HKEY_CURRENT_USER, L"kestrelix.exe", kKestrelix);
  ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", std::nullopt);

  run = MakeCalls(L"calls", Side::kUninstaller, Mode::kNonAdministrative,
                  {Unregister(kPavex), Unregister(kKestrelix)},
                  L"calls-user-uninstall");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.results,
            (std::vector<std::string>{Result(Unregister(kPavex), "True"),
                                      Result(Unregister(kKestrelix), "True"),
                                      "completed"}));
  ExpectRegistration(HKEY_CURRENT_USER, L"pavex6.exe", std::nullopt);
  ExpectRegistration(HKEY_CURRENT_USER, L"kestrelix.exe", std::nullopt);
  EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"kestrelix.exe", L""),
            kKestrelix);
}

// What Setup's and the uninstaller's process hand to advapi32 and the shell,
// all of it from velmora-inno.dll: each registration writes both values,
// tells the shell once and reads the key back; a removal opens the key as
// itself, removes it by its handle and then tells the shell once; a removal
// that finds no key, or one that registers another path, tells it nothing. The
// uninstaller makes its calls once {app} is removed.
TEST_F(VelmoraIssTest, EachChangeTellsTheShellOnceAndNoChangeNever) {
  const CallRecording recording;
  const std::string key =
      "(HKLM, '" + velmora::Printable(AppPathsKeyPath(L"pavex6.exe")) + "'";
  const std::string notify = "SHChangeNotify(0x8000000, 0, null, null)";
  const std::string open = "RegOpenKeyExW" + key + ", 0x1) -> ";
  // The key opened as itself, where it may be a registry link.
  const std::string asItself =
      "RegOpenKeyExW" + key + ", 0x1, REG_OPTION_OPEN_LINK) -> ";
  const std::vector<std::string> registering = {
      "RegCreateKeyExW" + key + ", 0x20019) -> 0",
      "RegOpenKeyExW" + key + ", 0x2001b) -> 0",
      "RegCreateKeyExW" + key + ", 0x20019) -> 0",
      "RegOpenKeyExW" + key + ", 0x2001b) -> 0",
      notify,
      open + "0",
      open + "0",
      asItself + "0"};
  // A removal opens the key as itself to judge it, then to remove it by that
  // handle.
  std::vector<std::string> expected = registering;
  expected.insert(expected.end(), {asItself + "0",
                                   "RegOpenKeyExW" + key +
                                       ", 0x10009, REG_OPTION_OPEN_LINK) -> 0",
                                   notify, asItself + "2"});
  expected.insert(expected.end(), registering.begin(), registering.end());
  expected.push_back(asItself + "0");
  for (const Side side : {Side::kInstaller, Side::kUninstaller}) {
    SCOPED_TRACE(SideName(side));
    RemoveRegistrations();
    if (side == Side::kUninstaller) {
      InstallCalls(L"calls-recorded", Mode::kAdministrative);
    }
    recording.Clear();
    const std::vector<std::wstring> calls = {
        Register(kPavex), Unregister(kPavex), Unregister(kPavex),
        Register(kPavexElsewhere), Unregister(kPavex)};
    const CallsRun run =
        MakeCalls(L"calls-recorded", side, Mode::kAdministrative, calls,
                  L"calls-recorded");
    EXPECT_EQ(run.exitCode, 0);
    // velmora.iss unloads the DLL as the run ends, before Setup removes
    // {tmp}, which holds it.
    EXPECT_EQ(run.ended,
              std::vector<std::string>{"velmora-inno.dll not loaded"});
    EXPECT_EQ(run.results,
              (std::vector<std::string>{
                  Result(calls[0], "True"), Result(calls[1], "True"),
                  Result(calls[2], "False"), Result(calls[3], "True"),
                  Result(calls[4], "False"), "completed"}));
    EXPECT_EQ(recording.CallsOf("velmora-inno.dll"), expected);
    ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", kPavexElsewhere);
  }
}

// The example's 64-bit forms, in a win64 prefix, as on 64-bit Windows: Setup
// and the uninstaller are 32-bit programs, as velmora-inno.dll is, and the
// program goes into the 64-bit programs' folder.
class VelmoraIssX64Test : public ShellFixture {
 protected:
  static void SetUpTestSuite() {
    ShellFixture::SetUpTestSuite();
    CreateDirectoryW(L"logs", nullptr);
    CompileTheExample(true);
  }

  // Each test starts without the folders that the example's forms for all
  // users install into, 64-bit and 32-bit.
  void SetUp() override {
    ShellFixture::SetUp();
    RemoveFolder(k64BitFolder);
    RemoveFolder(k32BitFolder);
  }

  static const std::wstring k64BitFolder;
  static const std::wstring k32BitFolder;
};

const std::wstring VelmoraIssX64Test::k64BitFolder =
    L"C:\\Program Files\\Pavex Tools";
const std::wstring VelmoraIssX64Test::k32BitFolder =
    L"C:\\Program Files (x86)\\Pavex Tools";

// In the 64-bit programs' folder, not the 32-bit one; registered in the
// registry's 64-bit view, which the 64-bit shell reads; removed by its
// uninstaller with the folder, and no velmora DLL left behind.
TEST_F(VelmoraIssX64Test, TheX64FormInstallsInto64BitFolderAndRegisters) {
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64) && wow64)
      << "the 64-bit forms run in a win64 prefix";
  const std::wstring program = ExpectAnInstallationForAllUsers(
      L"example\\pavex-setup-x64.exe", L"example-x64", k64BitFolder,
      KEY_WOW64_64KEY);
  EXPECT_FALSE(Exists(k32BitFolder))
      << velmora::Printable(k32BitFolder) << " is made";
  ExpectRegisteredStart(Start(Launcher::k64Bit, L"pavex6.exe", L"installed"),
                        Launcher::k64Bit, program, {"installed"});

  EXPECT_EQ(RunSetup(k64BitFolder + L"\\unins000.exe", kSilent), 0);
  ExpectRegistration(HKEY_LOCAL_MACHINE, L"pavex6.exe", std::nullopt,
                     KEY_WOW64_64KEY);
  EXPECT_FALSE(Exists(k64BitFolder))
      << velmora::Printable(k64BitFolder) << " is left";
  EXPECT_EQ(DllsInTemporaryFolders(), std::vector<std::string>{});
}

TEST_F(VelmoraIssX64Test, TheX64PerUserFormRegistersForTheCurrentUser) {
  ExpectAPerUserInstallation(L"example\\pavex-user-setup-x64.exe",
                             L"example-user-x64", KEY_WOW64_64KEY);
}

}  // namespace
