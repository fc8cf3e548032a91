// velmora.nsh in real installers, built by makensis against the install tree
// and run silently (/S) in this program's own prefix, as their users run them.
// It runs in the folder that holds them:
//   example/pavex-setup.exe    the example of docs/installers.md, built from
//                              the release zip by that guide's commands
//   calls/calls.exe            calls.nsi: the calls listed in calls.txt, and
//                              what each left in results.txt; it writes its
//                              uninstaller, calls-uninstall.exe, beside it
//   calls-without-dll/         calls.nsi with a VELMORA_DLL that names no file
//   calls-other-dll/           calls.nsi with a DLL that is not velmora's
//   calls-recorded/            calls.nsi with recording-velmora.dll, which
//                              runs the real velmora.dll and records the
//                              installer's calls (CallRecording.h)
// calls.nsi installs no file; its calls take the shell tests' paths.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "CallRecording.h"
#include "FullPath.h"
#include "HostCallText.h"
#include "ProgramRun.h"
#include "RemovalSequenceCalls.h"
#include "ShellFixture.h"

namespace {

// Where the example installs by default, and another folder for it.
const std::wstring kExampleFolder = L"C:\\Program Files\\Pavex Tools";
const std::wstring kExampleElsewhere = L"C:\\velmora-nsis\\P\u00e4vex zwei";

// Runs an NSIS installer or uninstaller with arguments after its quoted path:
// NSIS takes /D= and _?= only last and unquoted, spaces and all. The exit
// code (0: it completed).
long RunInstaller(const std::wstring& program, const std::wstring& arguments) {
  return RunCommandLine(program, QuotedArgument(program) + L" " + arguments);
}

// An NSIS uninstaller run in place (_?=), so that it is waited for; it
// would otherwise start a copy of itself and end at once.
long RunUninstaller(const std::wstring& folder) {
  return RunInstaller(folder + L"\\uninstall.exe", L"/S _?=" + folder);
}

// path with its folders in upper case: the same file to Windows, another text
// to velmora.
std::wstring InOtherLetterCase(const std::wstring& path) {
  std::wstring text = path;
  CharUpperBuffW(text.data(), static_cast<DWORD>(text.rfind(L'\\')));
  return text;
}

void WriteUtf16File(const std::wstring& path, const std::wstring& text) {
  std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(text.data()),
             static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
}

// The lines of a UTF-16LE file, each without its CR LF.
std::vector<std::wstring> Utf16Lines(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  bytes.copy(reinterpret_cast<char*>(text.data()),
             text.size() * sizeof(wchar_t));
  std::vector<std::wstring> lines;
  for (std::size_t begin = 0, end = text.find(L"\r\n");
       end != std::wstring::npos;
       begin = end + 2, end = text.find(L"\r\n", begin)) {
    lines.push_back(text.substr(begin, end - begin));
  }
  return lines;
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

CallsRun MakeCalls(const std::wstring& folder, Side side,
                   const std::vector<std::wstring>& calls) {
  const std::wstring full = FullPath(folder);
  std::wstring text;
  for (const std::wstring& call : calls) {
    text += call + L"\r\n";
  }
  WriteUtf16File(full + L"\\calls.txt", text);
  DeleteFileW((full + L"\\results.txt").c_str());
  const long exitCode =
      side == Side::kInstaller
          ? RunInstaller(full + L"\\calls.exe", L"/S")
          : RunInstaller(full + L"\\calls-uninstall.exe", L"/S _?=" + full);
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
  ASSERT_EQ(RunInstaller(FullPath(L"example\\pavex-setup.exe"), L"/S"), 0);
  const std::wstring program = kExampleFolder + L"\\pavex.exe";
  EXPECT_NE(GetFileAttributesW(program.c_str()), INVALID_FILE_ATTRIBUTES)
      << velmora::Printable(program) << " is not installed";
  ExpectRegistration(L"pavex6.exe", program);
  ExpectRegisteredStart(Start(Launcher::k32Bit, L"pavex6.exe", L"installed"),
                        Launcher::k32Bit, program, {"installed"});
}

TEST_F(VelmoraNshTest, TheExampleUninstallerRemovesTheRegistration) {
  ASSERT_EQ(RunInstaller(FullPath(L"example\\pavex-setup.exe"), L"/S"), 0);
  ASSERT_TRUE(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
  EXPECT_EQ(RunUninstaller(kExampleFolder), 0);
  ExpectRegistration(L"pavex6.exe", std::nullopt);
  ExpectNotFound(Start(Launcher::k32Bit, L"pavex6.exe", L""), Launcher::k32Bit);
}

// Installed again elsewhere, the program's name moves to the new path; the
// first installation's uninstaller then leaves the key alone.
TEST_F(VelmoraNshTest, AnUninstallerLeavesAKeyThatNowRegistersAnotherPath) {
  const std::wstring installer = FullPath(L"example\\pavex-setup.exe");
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

// Each case's calls are made in one run of the installer, and again in one
// run of its uninstaller, each starting with neither name registered.
TEST_F(VelmoraNshTest, EachCallLeavesItsResultAndTheRegistryAsItSays) {
  struct Call {
    std::wstring call;
    std::wstring result;  // what the macro leaves in $VAR
  };
  struct Case {
    const char* what;
    std::vector<Call> calls;
    std::optional<std::wstring> pavex6;  // what each key registers afterwards
    std::optional<std::wstring> kestrelix;
  };
  const Case cases[] = {
      {"paths that the library refuses give 0 and write nothing",
       {{Register(L"C:\\velmora-nsis\\Tools\\pavex6.exe"), L"0"},
        {Register(L"C:\\velmora-nsis\\Tools\\Pavex.exe"), L"0"},
        {Register(L"C:\\velmora-nsis\\Tools\\other.exe"), L"0"},
        {Unregister(L"C:\\velmora-nsis\\Tools\\other.exe"), L"0"}},
       std::nullopt,
       std::nullopt},
      {"both names registered in one run",
       {{Register(kPavex), L"1"}, {Register(kKestrelix), L"1"}},
       kPavex,
       kKestrelix},
      {"a registration is removed once, by its own path only",
       {{Register(kPavex), L"1"},
        {Register(kKestrelix), L"1"},
        {Unregister(kPavexElsewhere), L"0"},
        {Unregister(kPavex), L"1"},
        {Unregister(kPavex), L"0"}},
       std::nullopt,
       kKestrelix},
      {"a registration is removed by its path in other letter case",
       {{Register(kPavexElsewhere), L"1"},
        {Register(kKestrelix), L"1"},
        {Unregister(InOtherLetterCase(kPavexElsewhere)), L"1"},
        {Unregister(InOtherLetterCase(kKestrelix)), L"1"}},
       std::nullopt,
       std::nullopt},
      {"a name registered again elsewhere is left to the new path",
       {{Register(kPavex), L"1"},
        {Register(kPavexElsewhere), L"1"},
        {Unregister(kPavex), L"0"}},
       kPavexElsewhere,
       std::nullopt},
  };
  for (const Side side : {Side::kInstaller, Side::kUninstaller}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + SideName(side));
      RemoveRegistrations();
      std::vector<std::wstring> calls;
      std::vector<std::wstring> expected;
      for (const Call& call : c.calls) {
        calls.push_back(call.call);
        expected.push_back(Result(call.call, call.result));
      }
      expected.push_back(L"completed");
      const CallsRun run = MakeCalls(L"calls", side, calls);
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.results, expected);
      ExpectRegistration(L"pavex6.exe", c.pavex6);
      ExpectRegistration(L"kestrelix.exe", c.kestrelix);
    }
  }
}

// ${VelmoraUnregister} removes the key only while its default value is the
// path as registered: REG_SZ, the same code units, one final NUL or none.
TEST_F(VelmoraNshTest, UnregisterRemovesAKeyOnlyWhileItsDefaultValueIsThePath) {
  struct Value {
    const char* what;
    const wchar_t* name;  // "" for the default value
    DWORD type;
    std::wstring data;  // written with its code units as they are, no NUL added
    bool removed;
  };
  const std::wstring longer = kPavex + std::wstring(260, L'x');
  const Value values[] = {
      {"the path with its NUL", L"", REG_SZ, kPavex + L'\0', true},
      {"the path without a NUL", L"", REG_SZ, kPavex, true},
      {"the path as REG_EXPAND_SZ", L"", REG_EXPAND_SZ, kPavex + L'\0', false},
      {"the path in other letter case", L"", REG_SZ,
       InOtherLetterCase(kPavex) + L'\0', true},
      {"the path and more after a NUL", L"", REG_SZ,
       kPavex + std::wstring(1, L'\0') + L"x" + std::wstring(1, L'\0'), false},
      {"the path less its last letter", L"", REG_SZ,
       kPavex.substr(0, kPavex.size() - 1) + L'\0', false},
      {"a value too long for a path that begins with it", L"", REG_SZ,
       longer + L'\0', false},
      {"no default value, the path as another value", L"Path", REG_SZ,
       kPavex + L'\0', false},
  };
  for (const Value& value : values) {
    SCOPED_TRACE(value.what);
    RemoveRegistrations();
    PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", value.name, value.type,
                     value.data);
    const CallsRun run =
        MakeCalls(L"calls", Side::kUninstaller, {Unregister(kPavex)});
    EXPECT_EQ(run.results,
              (std::vector<std::wstring>{
                  Result(Unregister(kPavex), value.removed ? L"1" : L"0"),
                  L"completed"}));
    EXPECT_EQ(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"),
              !value.removed);
  }
}

// Without a usable velmora.dll each call gives 0 with the error flag set,
// changes nothing, and the installer still completes.
TEST_F(VelmoraNshTest, WithoutAUsableDllEachCallSetsTheErrorFlag) {
  for (const wchar_t* folder : {L"calls-without-dll", L"calls-other-dll"}) {
    SCOPED_TRACE(velmora::Printable(std::wstring(folder)));
    RemoveRegistrations();
    ASSERT_EQ(MakeCalls(L"calls", Side::kInstaller, {Register(kPavex)}).results,
              (std::vector<std::wstring>{Result(Register(kPavex), L"1"),
                                         L"completed"}));
    const CallsRun run = MakeCalls(folder, Side::kInstaller,
                                   {Register(kKestrelix), Unregister(kPavex)});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.results, (std::vector<std::wstring>{
                               Result(Register(kKestrelix), L"0 (error flag)"),
                               Result(Unregister(kPavex), L"0 (error flag)"),
                               L"completed"}));
    ExpectRegistration(L"pavex6.exe", kPavex);
    ExpectRegistration(L"kestrelix.exe", std::nullopt);
  }
}

// What the macros hand to advapi32 and the shell, seen in the installer's own
// process: the library's calls through the table that ${VelmoraRegister}
// fills with advapi32's functions, and the calls with which
// ${VelmoraUnregister} removes the key through the System plug-in, followed
// by its own notification of the shell; none when nothing was removed. (The
// library notifies the shell after each accepted path, the probe's too.)
TEST_F(VelmoraNshTest, RemovalTellsTheShellAfterTheKeyIsGone) {
  const CallRecording recording;
  const RemovalSequenceCalls expected =
      PavexRemovalSequenceCalls(Registration::kWritten);
  for (const Side side : {Side::kInstaller, Side::kUninstaller}) {
    SCOPED_TRACE(SideName(side));
    RemoveRegistrations();
    recording.Clear();
    const std::vector<std::wstring> calls = {
        Register(kPavex), Unregister(kPavex), Unregister(kPavex),
        Register(kPavexElsewhere), Unregister(kPavex)};
    const CallsRun run = MakeCalls(L"calls-recorded", side, calls);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.results, (std::vector<std::wstring>{
                               Result(calls[0], L"1"), Result(calls[1], L"1"),
                               Result(calls[2], L"0"), Result(calls[3], L"1"),
                               Result(calls[4], L"0"), L"completed"}));
    EXPECT_EQ(recording.CallsOf("velmora.dll"), expected.library);
    // Removed, then there is no key, then it registers another path.
    EXPECT_EQ(recording.CallsOf("System.dll"), expected.installer);
    ExpectRegistration(L"pavex6.exe", kPavexElsewhere);
  }
}

}  // namespace
