// velmora-host.exe as its users run it: a child process with a command line,
// an exit code and its output, writing the registry of the Windows it runs on.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "BesideThisProgram.h"
#include "EnvironmentVariable.h"
#include "HostCallText.h"
#if !defined(_WIN64)
#include "CallRecording.h"
#endif
#include "ProgramRun.h"
#include "RefusingKey.h"
#include "RegistrationOutcomes.h"
#include "StandardStream.h"
#include "SystemMessage.h"
#include "UnelevatedToken.h"

#if defined(_WIN64)
// ntdll's NtDeleteKey (the Windows Driver Kit's ZwDeleteKey), which removes
// the key that a handle has open, a registry link among them.
extern "C" __declspec(dllimport) LONG NTAPI NtDeleteKey(HANDLE key);
#endif

namespace {

using velmora::SystemMessage;
using velmora::Utf8;

const std::string kPavexKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\pavex6.exe";
// A file that the fixture makes, so that registering it draws no warning.
const std::wstring kPavexPath = L"C:\\Tools\\pavex.exe";
const std::wstring kKestrelixPath = L"D:\\Tools\\kestrelix.exe";
// Files that the fixture makes too, for registrations of the other name and
// of another file under pavex6.exe.
const std::wstring kKestrelixFile = L"C:\\Tools\\kestrelix.exe";
const std::wstring kOldPavexPath = L"C:\\Tools\\Old\\pavex.exe";
// A text file that the fixture makes with a DLL's name: no DLL of any
// architecture.
const std::wstring kTextDll = L"C:\\Tools\\x.dll";
const std::string kPathsEnd = " (the names are matched with their letter case)";
// A path that the library refuses for its name's letter case, and its result
// line.
const std::wstring kRefusedPath = L"C:\\Tools\\Pavex.exe";
const std::string kRefusedLine =
    "refused: C:\\Tools\\Pavex.exe: it holds \"Pavex.exe\", not "
    "\"pavex.exe\"" +
    kPathsEnd;
// A path one code unit longer than the longest that velmora-host passes on,
// its result line and its error.
const std::wstring kTooLongPath =
    L"C:\\" + std::wstring(247, L'a') + L"\\pavex.exe";
const std::string kTooLongLine = "not passed on: " + Utf8(kTooLongPath) +
                                 ": it is longer than 259 UTF-16 code units";
const std::string kTooLongError =
    "velmora-host: not passed on: 260 UTF-16 code units, over the limit of "
    "259: " +
    Utf8(kTooLongPath);

// Lines as velmora-host writes them to a pipe, each ended by CR LF.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos;
       start = end + 2, end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "output does not end in CR LF: " << text;
  return lines;
}

struct HostRun {
  DWORD exitCode = 0;
  std::vector<std::string> out;  // standard output, line by line
  std::vector<std::string> err;  // standard error, line by line
};

// token: the one velmora-host runs with (RunProgram), or null for this
// program's.
HostRun RunHost(const std::vector<std::wstring>& arguments,
                HANDLE token = nullptr) {
  const ProgramRun run =
      RunProgram(BesideThisProgram(L"velmora-host.exe"), arguments, token);
  return {run.exitCode, CrLfLines(run.out), CrLfLines(run.err)};
}

std::string CommandText(const std::vector<std::wstring>& arguments) {
  std::wstring command = L"velmora-host";
  for (const std::wstring& argument : arguments) {
    command += L" " + argument;
  }
  return Utf8(command);
}

void MakeFile(const std::wstring& path, const std::string& text) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()),
                        &written, nullptr));
  CloseHandle(file);
}

class VelmoraHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CreateDirectoryW(L"C:\\Tools", nullptr);
    CreateDirectoryW(L"C:\\Tools\\Old", nullptr);
    for (const std::wstring& path :
         {kPavexPath, kKestrelixFile, kOldPavexPath}) {
      MakeFile(path, "");
    }
    MakeFile(kTextDll, "not a DLL\r\n");
  }
  static void TearDownTestSuite() {
    for (const std::wstring& path :
         {kTextDll, kPavexPath, kKestrelixFile, kOldPavexPath}) {
      DeleteFileW(path.c_str());
    }
    RemoveDirectoryW(L"C:\\Tools\\Old");
    RemoveDirectoryW(L"C:\\Tools");
  }

  void SetUp() override { DeleteAppPathsKeys(); }
  void TearDown() override { DeleteAppPathsKeys(); }

  static void DeleteAppPathsKeys() {
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      for (const wchar_t* exeName : {L"pavex6.exe", L"kestrelix.exe"}) {
        RemoveAppPathsKey(root, exeName);
      }
    }
  }
};

TEST_F(VelmoraHostTest, WritesTheDefaultValueAndTheFolderAsStrings) {
  struct Case {
    std::vector<std::wstring> options;
    std::wstring path;
    std::wstring exeName;
    std::wstring folder;
    HKEY root;  // where the values land; the other root gets no key
  };
  const std::wstring longest =
      L"C:\\" + std::wstring(246, L'a') + L"\\pavex.exe";
  ASSERT_EQ(longest.size(), 259u);
  const HKEY machine = HKEY_LOCAL_MACHINE;
  const Case cases[] = {
      {{},
       L"C:\\Program Files\\Pavex\\pavex.exe",
       L"pavex6.exe",
       L"C:\\Program Files\\Pavex",
       machine},
      {{L"--view", L"32"},
       kKestrelixPath,
       L"kestrelix.exe",
       L"D:\\Tools",
       machine},
      {{L"--view", L"64"},
       L"C:\\\u00dcber \u6f22\\pavex.exe",
       L"pavex6.exe",
       L"C:\\\u00dcber \u6f22",
       machine},
      {{}, longest, L"pavex6.exe", longest.substr(0, 249), machine},
      {{L"--per-user"},
       kPavexPath,
       L"pavex6.exe",
       L"C:\\Tools",
       HKEY_CURRENT_USER},
      {{L"--view", L"64", L"--per-user"},
       kKestrelixPath,
       L"kestrelix.exe",
       L"D:\\Tools",
       HKEY_CURRENT_USER},
  };
  for (const Case& test : cases) {
    std::vector<std::wstring> arguments = test.options;
    arguments.push_back(test.path);
    SCOPED_TRACE(CommandText(arguments));
    DeleteAppPathsKeys();
    const HostRun run = RunHost(arguments);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, std::vector{"registered: " + Utf8(test.path)});
    EXPECT_EQ(AppPathsValue(test.root, test.exeName, L""), test.path);
    EXPECT_EQ(AppPathsValue(test.root, test.exeName, L"Path"), test.folder);
    const HKEY other =
        test.root == machine ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    EXPECT_TRUE(NoAppPathsKey(other, test.exeName));
  }
}

// UTF-8 bytes, decoded here without velmora-host's own conversion.
std::optional<std::wstring> FromUtf8(const std::string& bytes) {
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                          static_cast<int>(bytes.size()), nullptr, 0);
  if (length == 0) {
    return std::nullopt;
  }
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                      text.data(), length);
  return text;
}

TEST_F(VelmoraHostTest, ANonAsciiPathRoundTripsThroughAPipeAsUtf8) {
  // Latin, CJK and a character beyond the BMP (a surrogate pair in UTF-16),
  // and a literal \x{f6} that must stay apart from the real o-umlaut.
  const std::wstring path =
      L"C:\\Pr\u00f6gr\u00e4mme\\\u6f22 \U0001D11E \\x{f6}\\pavex.exe";
  const HostRun run = RunHost({path});
  EXPECT_EQ(run.exitCode, 0u);
  ASSERT_EQ(run.out.size(), 1u);
  EXPECT_EQ(FromUtf8(run.out[0]), L"registered: " + path);
  ASSERT_EQ(run.err.size(), 1u);
  EXPECT_EQ(FromUtf8(run.err[0]),
            L"velmora-host: warning: there is no file " + path +
                L"; the shell will find no program there");
  EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""), path);
}

TEST_F(VelmoraHostTest, DryRunWritesNothingAndShowsTheInMemoryRegistry) {
  const std::wstring path = L"C:\\\u00dcber\\pavex.exe";
  const HostRun run = RunHost({L"--dry-run", path});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
  const std::vector<std::string> tail = {
      "  HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
      "Paths\\pavex6.exe",
      "    '' = REG_SZ '" + Utf8(path) + "'",
      "    'Path' = REG_SZ '" + Utf8(L"C:\\\u00dcber") + "'",
  };
  ASSERT_GT(run.out.size(), tail.size() + 1);
  EXPECT_EQ(run.out.front(), "registered: " + Utf8(path));
  EXPECT_EQ(run.out[1], "dry run: the in-memory registry holds");
  EXPECT_EQ(std::vector(run.out.end() - 3, run.out.end()), tail);

  // Refused, too long: nothing is written, and the dry run says so.
  const HostRun refused =
      RunHost({L"--dry-run", L"C:\\Tools\\tool.exe", kTooLongPath});
  EXPECT_EQ(refused.exitCode, 5u);
  EXPECT_EQ(refused.out, (std::vector<std::string>{
                             "refused: C:\\Tools\\tool.exe: it holds neither "
                             "\"kestrelix.exe\" nor \"pavex.exe\"",
                             kTooLongLine,
                             "dry run: the in-memory registry holds nothing"}));
}

// An access mask as the trace and the call recorder write it.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
  return text;
}

// Key handles differ between the real registry and the in-memory one; the
// calls, their other arguments and their results do not.
std::vector<std::string> WithoutKeyHandles(std::vector<std::string> lines) {
  static const std::regex handle(
      "(key |\\((?=0x[0-9a-f]+(\\)|, '|, null\\)|, [0-9]+\\))))0x[0-9a-f]+");
  for (std::string& line : lines) {
    line = std::regex_replace(line, handle, "$1KEY");
  }
  return lines;
}

std::vector<std::string> EntryNames(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    names.push_back(line.substr(0, line.find('(')));
  }
  return names;
}

TEST_F(VelmoraHostTest, TracePrintsEveryTableCallInOrderAsTheDryRunLogsIt) {
  const HostRun real = RunHost({L"--trace", kPavexPath});
  ASSERT_EQ(real.exitCode, 0u);
  ASSERT_FALSE(real.out.empty());
  EXPECT_EQ(real.out.back(), "registered: C:\\Tools\\pavex.exe");
  const std::vector<std::string> calls(real.out.begin(), real.out.end() - 1);
  const std::vector<std::string> oneValue = {
      "CreateKey", "CloseKey", "OpenKey", "QueryValue", "SetValue", "CloseKey"};
  std::vector<std::string> expected = oneValue;
  expected.insert(expected.end(), oneValue.begin(), oneValue.end());
  EXPECT_EQ(EntryNames(calls), expected);

  const HostRun dry = RunHost({L"--dry-run", L"--trace", kPavexPath});
  ASSERT_GT(dry.out.size(), calls.size());
  EXPECT_EQ(WithoutKeyHandles(calls),
            WithoutKeyHandles(
                {dry.out.begin(),
                 dry.out.begin() + static_cast<std::ptrdiff_t>(calls.size())}));

  // Per user, the library's calls are the same; the lines of the calls whose
  // root was taken as HKEY_CURRENT_USER say so.
  const HostRun perUser = RunHost({L"--trace", L"--per-user", kPavexPath});
  ASSERT_EQ(perUser.exitCode, 0u);
  std::vector<std::string> mapped = calls;
  for (std::string& line : mapped) {
    if (line.starts_with("CreateKey(HKLM, ") ||
        line.starts_with("OpenKey(HKLM, ")) {
      line += " (HKLM taken as HKCU)";
    }
  }
  mapped.push_back("registered: C:\\Tools\\pavex.exe");
  EXPECT_EQ(WithoutKeyHandles(perUser.out), WithoutKeyHandles(mapped));
}

// A code unit that the trace escapes and the same characters typed in a path
// trace apart: the typed backslash that would begin an escape is escaped.
TEST_F(VelmoraHostTest, TraceTellsAnEscapedCharacterFromItsEscapeTyped) {
  const struct {
    std::wstring path;
    std::string traced;
  } cases[] = {
      {L"C:\\\u00dc\\pavex.exe", "'C:\\\\x{dc}\\pavex.exe'"},
      {L"C:\\\\x{dc}\\pavex.exe", "'C:\\\\x{5c}x{dc}\\pavex.exe'"},
  };
  for (const auto& [path, traced] : cases) {
    SCOPED_TRACE(traced);
    const HostRun run = RunHost({L"--dry-run", L"--trace", path});
    EXPECT_EQ(run.exitCode, 0u);
    const std::string setDefault =
        "SetValue(KEY, '', 0, 1, " + traced + ", " +
        std::to_string((path.size() + 1) * sizeof(wchar_t)) + ") -> 0";
    const std::vector<std::string> lines = WithoutKeyHandles(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), setDefault), lines.end())
        << "no line " << setDefault;
  }
}

// With --unregister, the library's calls go to the in-memory probe, and their
// lines say so; the removal's own calls to the registry follow, in the same
// form: the key opened as itself (REG_OPTION_OPEN_LINK) and judged, opened
// again to be removed, judged again through that handle, and removed by it.
TEST_F(VelmoraHostTest, UnregisterTraceMarksTheProbeAndShowsTheRemovalsCalls) {
  const HostRun dry = RunHost({L"--dry-run", L"--trace", kPavexPath});
  std::vector<std::string> probe;
  for (const std::string& line : dry.out) {
    if (line.starts_with("registered: ")) {
      break;
    }
    probe.push_back("probe: " + line);
  }
  ASSERT_FALSE(probe.empty());
  const std::string key =
      "'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe'";
  // A key that is no link has no SymbolicLinkValue; a link's is its target's
  // name, without a NUL.
  const std::string noLink =
      "QueryValue(KEY, 'SymbolicLinkValue', null, &0, data, &520) -> 2";
  const std::string link =
      "QueryValue(KEY, 'SymbolicLinkValue', null, &0, data, &520) -> 0 type " +
      std::to_string(REG_LINK) + " size " +
      std::to_string(kLinkTarget.size() * sizeof(wchar_t));
  // The default value read: REG_SZ, 38 bytes ("C:\\Tools\\pavex.exe" or
  // "C:\\Other\\pavex.exe" and its NUL), into room for 261 code units.
  const std::string query =
      "QueryValue(KEY, '', null, &0, data, &522) -> 0 type 1 size 38";
  // No default value, and Path alone: what a registration cut short leaves.
  const std::vector<std::string> cutShort = {
      noLink, "QueryValue(KEY, '', null, &0, data, &522) -> 2",
      "QueryValue(KEY, 'Path', null, &0, data, &522) -> 0 type 1 size 18",
      "QueryInfoKey(KEY) -> 0 subkeys 0 values 1"};
  const std::string notify = "SHChangeNotify(0x8000000, 0, null, null)";
  const auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> lines;
    for (const std::vector<std::string>& part : parts) {
      lines.insert(lines.end(), part.begin(), part.end());
    }
    return lines;
  };
  // The key opened with options and access (removing: what judging and
  // removing it need), and the call's result after this.
  const auto open = [&](const char* root, DWORD options, REGSAM access) {
    return std::string("OpenKey(") + root + ", " + key + ", " +
           std::to_string(options) + ", " + Hex(access) + ", &null) -> ";
  };
  const auto opened = [&](const char* root, DWORD options, REGSAM access) {
    return open(root, options, access) + "0 key KEY";
  };
  const REGSAM removing = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
  const struct {
    const char* state;
    std::function<void()> arrange;
    std::vector<std::wstring> options;
    std::vector<std::string> removal;  // the lines after the probe's
  } cases[] = {
      {"registered by velmora-host",
       [] { ASSERT_EQ(RunHost({kPavexPath}).exitCode, 0u); },
       {},
       {opened("HKLM", REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE), noLink, query,
        "CloseKey(KEY) -> 0", opened("HKLM", REG_OPTION_OPEN_LINK, removing),
        noLink, query, "EnumKey(KEY, 0) -> 259", "DeleteOpenKey(KEY) -> 0",
        "CloseKey(KEY) -> 0", notify, "unregistered: C:\\Tools\\pavex.exe"}},
      {"registered per user",
       [] {
         ASSERT_EQ(RunHost({L"--per-user", kPavexPath}).exitCode, 0u);
       },
       {L"--per-user", L"--view", L"64"},
       {opened("HKCU", REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | KEY_WOW64_64KEY),
        noLink, query, "CloseKey(KEY) -> 0",
        opened("HKCU", REG_OPTION_OPEN_LINK, removing | KEY_WOW64_64KEY),
        noLink, query, "EnumKey(KEY, 0) -> 259", "DeleteOpenKey(KEY) -> 0",
        "CloseKey(KEY) -> 0", notify, "unregistered: C:\\Tools\\pavex.exe"}},
      {"cut short: Path alone",
       [] {
         PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path", REG_SZ,
                          std::wstring(L"C:\\Tools") + L'\0');
       },
       {},
       join({{opened("HKLM", REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE)},
             cutShort,
             {"CloseKey(KEY) -> 0",
              opened("HKLM", REG_OPTION_OPEN_LINK, removing)},
             cutShort,
             {"EnumKey(KEY, 0) -> 259", "DeleteOpenKey(KEY) -> 0",
              "CloseKey(KEY) -> 0", notify,
              "unregistered: C:\\Tools\\pavex.exe"}})},
      {"another product's",
       [] {
         PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", REG_SZ,
                          std::wstring(L"C:\\Other\\pavex.exe") + L'\0');
       },
       {},
       {opened("HKLM", REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE), noLink, query,
        "CloseKey(KEY) -> 0",
        "left alone: C:\\Tools\\pavex.exe: " + kPavexKey +
            " registers 'C:\\Other\\pavex.exe' instead"}},
      // A link is judged by what the shell reads through it, and removed as
      // the link, by its own handle.
      {"a registry link to the path's registration",
       [] {
         PutLinkTargetValue(L"", kPavexPath);
         MakeAppPathsLink(L"pavex6.exe", kLinkTarget);
       },
       {},
       {opened("HKLM", REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE), link,
        "CloseKey(KEY) -> 0", opened("HKLM", 0, KEY_QUERY_VALUE), query,
        "CloseKey(KEY) -> 0",
        opened("HKLM", REG_OPTION_OPEN_LINK, DELETE | KEY_QUERY_VALUE), link,
        "DeleteOpenKey(KEY) -> 0", "CloseKey(KEY) -> 0", notify,
        "unregistered: C:\\Tools\\pavex.exe: " + kPavexKey +
            " is a registry link to '" + Utf8(kLinkTarget) +
            "'; the link is removed, and what it leads to is left as it "
            "was"}},
      {"nothing",
       [] {},
       {},
       {open("HKLM", REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE) + "2",
        "not registered: C:\\Tools\\pavex.exe: there is no " + kPavexKey}},
  };
  for (const auto& [state, arrange, options, removal] : cases) {
    std::vector<std::wstring> arguments = options;
    arguments.insert(arguments.end(),
                     {L"--unregister", L"--trace", kPavexPath});
    SCOPED_TRACE(std::string(state) + ": " + CommandText(arguments));
    DeleteAppPathsKeys();
    arrange();
    const HostRun run = RunHost(arguments);
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<std::string> expected = probe;
    expected.insert(expected.end(), removal.begin(), removal.end());
    EXPECT_EQ(WithoutKeyHandles(run.out), WithoutKeyHandles(expected));
    RemoveLinkTarget();
  }
}

TEST_F(VelmoraHostTest, HelpAndVersionPrintAndDoNothingElse) {
  for (const wchar_t* help : {L"-h", L"/?", L"--help"}) {
    SCOPED_TRACE(Utf8(help));
    const HostRun run = RunHost({kPavexPath, help, L"--frobnicate"});
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.front(), "Usage: velmora-host [OPTION...] [--] PATH...");
    for (const char* line :
         {"  --per-user  ", "  --unregister  ", "  -h, /?, --help  ",
          "  --version  ", "Exit codes:", "  0  every PATH was registered",
          "  6  the registry refused a call", "  --check  ",
          "  7  with --check: a key is unsound"}) {
      EXPECT_NE(std::find_if(run.out.begin(), run.out.end(),
                             [&](const std::string& out) {
                               return out.starts_with(line);
                             }),
                run.out.end())
          << line;
    }
    EXPECT_EQ(run.err, std::vector<std::string>{});
  }
  const HostRun version = RunHost({L"--version", kPavexPath});
  EXPECT_EQ(version.exitCode, 0u);
  EXPECT_EQ(version.out,
            std::vector<std::string>{"velmora-host " VELMORA_VERSION});
  EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
}

TEST_F(VelmoraHostTest, ExitCodesAndMessagesTellEachFailureApart) {
  ASSERT_EQ(kTooLongPath.size(), 260u);
  const std::string usage = " (see velmora-host --help)";
  const std::string split =
      "refused: C:\\Program Files\\Pavex\\pavex.exe: it was given without "
      "quotes, and the shell split it at its spaces into 'C:\\Program' and "
      "'Files\\Pavex\\pavex.exe'; give it in quotes: \"C:\\Program "
      "Files\\Pavex\\pavex.exe\"";
  struct Case {
    std::vector<std::wstring> arguments;
    DWORD exitCode;
    std::vector<std::string> out;
    std::vector<std::string> err;
    bool written;  // whether the pavex6.exe key exists afterwards
  };
  const Case cases[] = {
      {{}, 1, {}, {"velmora-host: no PATH given" + usage}, false},
      {{L"--frobnicate", kPavexPath},
       1,
       {},
       {"velmora-host: unknown option --frobnicate; a PATH that begins with - "
        "goes after --" +
        usage},
       false},
      {{L"-x", kPavexPath},
       1,
       {},
       {"velmora-host: unknown option -x; a PATH that begins with - goes "
        "after --" +
        usage},
       false},
      {{L"--trace", kPavexPath, L"--trace"},
       1,
       {},
       {"velmora-host: --trace is given twice" + usage},
       false},
      {{L"--view", L"32", L"--view", L"64", kPavexPath},
       1,
       {},
       {"velmora-host: --view is given twice" + usage},
       false},
      {{L"--view", L"16", kPavexPath},
       1,
       {},
       {"velmora-host: --view takes 32 or 64" + usage},
       false},
      {{L"--dll"}, 1, {}, {"velmora-host: --dll needs a value" + usage}, false},
      // An empty value names no file: the default DLL is not loaded instead.
      {{L"--dll", L"", kPavexPath},
       1,
       {},
       {"velmora-host: --dll needs a value" + usage},
       false},
      {{L"--dry-run", L"--view", L"32", kPavexPath},
       1,
       {},
       {"velmora-host: --view selects where the real registry is written; "
        "--dry-run uses none" +
        usage},
       false},
      {{L"--per-user", L"--dry-run", kPavexPath},
       1,
       {},
       {"velmora-host: --per-user selects where the real registry is written; "
        "--dry-run uses none" +
        usage},
       false},
      {{L"--unregister", L"--dry-run", kPavexPath},
       1,
       {},
       {"velmora-host: --unregister removes from the real registry; --dry-run "
        "uses none" +
        usage},
       false},
      {{L"--check", L"--dry-run"},
       1,
       {},
       {"velmora-host: --check reads the real registry; --dry-run uses none" +
        usage},
       false},
      {{L"--unregister", L"--check", kPavexPath},
       1,
       {},
       {"velmora-host: --check changes nothing and --unregister removes: give "
        "one" +
        usage},
       false},
      // A PATH that is not passed on, or refused, is checked no further.
      {{L"--check", kRefusedPath, kTooLongPath},
       5,
       {kRefusedLine, kTooLongLine},
       {kTooLongError},
       false},
      {{L"--dll", L"C:\\nowhere\\velmora.dll", kPavexPath},
       2,
       {},
       {"velmora-host: cannot load C:\\nowhere\\velmora.dll: " +
        SystemMessage(ERROR_MOD_NOT_FOUND)},
       false},
      // The system's text names the file where it has its insert.
      {{L"--dll", kTextDll, kPavexPath},
       2,
       {},
       {"velmora-host: cannot load C:\\Tools\\x.dll: " +
        SystemMessage(ERROR_BAD_EXE_FORMAT, kTextDll)},
       false},
      {{L"--dll", L"kernel32.dll", kPavexPath},
       3,
       {},
       {"velmora-host: kernel32.dll does not export ExtInit"},
       false},
      {{L"--trace", kRefusedPath}, 4, {kRefusedLine}, {}, false},
      {{kPavexPath, kRefusedPath},
       4,
       {"registered: C:\\Tools\\pavex.exe", kRefusedLine},
       {},
       true},
      {{L"C:\\Tools\\tool.exe"},
       4,
       {"refused: C:\\Tools\\tool.exe: it holds neither \"kestrelix.exe\" nor "
        "\"pavex.exe\""},
       {},
       false},
      {{L"C:\\KESTRELIX.EXE\\Pavex.exe"},
       4,
       {"refused: C:\\KESTRELIX.EXE\\Pavex.exe: it holds \"KESTRELIX.EXE\", "
        "not \"kestrelix.exe\" and \"Pavex.exe\", not \"pavex.exe\"" +
        kPathsEnd},
       {},
       false},
      {{L"--", L"--help", L"-h"},
       4,
       {"refused: --help: it holds neither \"kestrelix.exe\" nor "
        "\"pavex.exe\"",
        "refused: -h: it holds neither \"kestrelix.exe\" nor \"pavex.exe\""},
       {},
       false},
      {{L"--trace", kTooLongPath}, 5, {kTooLongLine}, {kTooLongError}, false},
      // The highest code wins, whether it comes first or last.
      {{kTooLongPath, kRefusedPath},
       5,
       {kTooLongLine, kRefusedLine},
       {kTooLongError},
       false},
      {{kRefusedPath, kTooLongPath},
       5,
       {kRefusedLine, kTooLongLine},
       {kTooLongError},
       false},
      {{L""},
       4,
       {"refused: an empty path: it holds neither \"kestrelix.exe\" nor "
        "\"pavex.exe\""},
       {},
       false},
      // A path with spaces given without quotes, which the shell split: no
      // piece is registered (nor removed, nor checked), and the line says
      // how to give it.
      {{L"C:\\Program", L"Files\\Pavex\\pavex.exe"}, 4, {split}, {}, false},
      {{L"C:\\Program", L"Files\\My", L"Tools\\pavex.exe", kKestrelixPath},
       4,
       {"refused: C:\\Program Files\\My Tools\\pavex.exe: it was given "
        "without quotes, and the shell split it at its spaces into "
        "'C:\\Program', 'Files\\My' and 'Tools\\pavex.exe'; give it in "
        "quotes: \"C:\\Program Files\\My Tools\\pavex.exe\"",
        "registered: D:\\Tools\\kestrelix.exe"},
       {"velmora-host: warning: there is no file D:\\Tools\\kestrelix.exe; "
        "the shell will find no program there"},
       false},
      {{L"--unregister", L"C:\\Program", L"Files\\Pavex\\pavex.exe"},
       4,
       {split},
       {},
       false},
      {{L"--check", L"C:\\Program", L"Files\\Pavex\\pavex.exe"},
       4,
       {split},
       {},
       false},
      // --check writes no control character raw, a refused PATH's neither.
      {{L"--check", L"C:\\Tools\\a\tb.exe"},
       4,
       {"refused: C:\\Tools\\a\\x{9}b.exe: it holds neither "
        "\"kestrelix.exe\" nor \"pavex.exe\""},
       {},
       false},
      // A refused PATH followed by a full path, or by one that joined to it
      // holds no name, is no path split in pieces.
      {{L"C:\\Tools\\tool.exe", kPavexPath},
       4,
       {"refused: C:\\Tools\\tool.exe: it holds neither \"kestrelix.exe\" "
        "nor \"pavex.exe\"",
        "registered: C:\\Tools\\pavex.exe"},
       {},
       true},
      {{L"C:\\Program", L"Files\\readme.txt"},
       4,
       {"refused: C:\\Program: it holds neither \"kestrelix.exe\" nor "
        "\"pavex.exe\"",
        "refused: Files\\readme.txt: it holds neither \"kestrelix.exe\" nor "
        "\"pavex.exe\""},
       {},
       false},
      {{L"C:\\Nowhere\\pavex.exe"},
       0,
       {"registered: C:\\Nowhere\\pavex.exe"},
       {"velmora-host: warning: there is no file C:\\Nowhere\\pavex.exe; the "
        "shell will find no program there"},
       true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(CommandText(test.arguments));
    DeleteAppPathsKeys();
    const HostRun run = RunHost(test.arguments);
    EXPECT_EQ(run.exitCode, test.exitCode);
    EXPECT_EQ(run.out, test.out);
    EXPECT_EQ(run.err, test.err);
    EXPECT_EQ(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"),
              test.written);
  }
}

// The library registers every path it accepts; the shell can start a program
// only from a full Windows path, and velmora-host says so for the others.
TEST_F(VelmoraHostTest, APathThatIsNotAFullWindowsPathDrawsAWarning) {
  const std::string notFull =
      " is not a full path, and the shell starts a registered program only "
      "from one: give the program's full path, which begins with a drive "
      "(C:\\) or with \\\\server\\share\\";
  const std::string noWindowsPath = " is no Windows path: ";
  const std::string noProgram = "; the shell will find no program there";
  const struct {
    std::wstring path;
    std::string warning;  // after "velmora-host: warning: PATH"
  } cases[] = {
      {L"pavex.exe", notFull},
      {L".\\sub\\..\\pavex.exe", notFull},
      {L"C:pavex.exe", notFull},
      {L"\\pavex.exe", notFull},
      {L"/usr/bin/pavex.exe",
       noWindowsPath + "it begins with /, as a Unix path does" + noProgram},
      {L"C:\\Tools\\a|b\\pavex.exe",
       noWindowsPath + "it holds '|', which no Windows file name can hold" +
           noProgram},
  };
  for (const auto& [path, warning] : cases) {
    SCOPED_TRACE(Utf8(path));
    DeleteAppPathsKeys();
    const HostRun run = RunHost({path});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, std::vector{"registered: " + Utf8(path)});
    EXPECT_EQ(run.err,
              std::vector{"velmora-host: warning: " + Utf8(path) + warning});
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""), path);
  }
}

// Each case runs velmora-host twice: without elevation, where the advice is
// to run elevated, and elevated, where it is that the key's own permissions
// refused access.
TEST_F(VelmoraHostTest, ARefusedWriteOrRemovalIsReportedWithTheWayOut) {
  const std::string denied = SystemMessage(ERROR_ACCESS_DENIED);
  const std::string notWritten = "not written: C:\\Tools\\pavex.exe: ";
  const std::vector<std::string> refusedOpen = {
      notWritten + "CreateKey '" + kPavexKey + "' failed: " + denied,
      notWritten + "OpenKey '" + kPavexKey + "' failed: " + denied,
  };
  const std::string notRemoved =
      "not removed: C:\\Tools\\pavex.exe: OpenKey '" + kPavexKey +
      "' failed: " + denied;
  const std::string removeAdvice =
      "velmora-host: removing from HKEY_LOCAL_MACHINE needs an elevated "
      "process: run velmora-host as administrator (a registration made with "
      "--per-user is removed with --unregister --per-user)";
  const std::string toolRefused =
      "refused: C:\\Tools\\tool.exe: it holds neither \"kestrelix.exe\" nor "
      "\"pavex.exe\"";
  const std::string writeAdvice =
      "velmora-host: writing under HKEY_LOCAL_MACHINE needs an elevated "
      "process: run velmora-host as administrator, or pass --per-user to "
      "register for the current user only";
  const std::string permissionsAdvice =
      "velmora-host: the permissions of " + kPavexKey +
      " refused access, though velmora-host runs elevated: give this user "
      "full control of that key (in regedit: Permissions), then run "
      "velmora-host again";
  const std::string readAdvice =
      "velmora-host: the permissions of " + kPavexKey + " refused reading it";
  const std::string readAccess =
      "give this user read access to that key (in regedit: Permissions), "
      "then run velmora-host again";
  struct Case {
    std::vector<std::wstring> arguments;
    DWORD exitCode;
    std::vector<std::string> out;
    std::vector<std::string> err;  // before the advice, the last line
    std::string advice;            // without elevation; "" for none
    // Elevated, where it is not that the key's permissions refused access.
    std::string elevatedAdvice = "";
  };
  const Case cases[] = {
      {{kPavexPath}, 6, refusedOpen, {}, writeAdvice},
      // Every PATH is tried, and the highest code wins, first or last.
      {{kPavexPath, kKestrelixPath, L"C:\\Tools\\tool.exe"},
       6,
       {refusedOpen[0], refusedOpen[1], "registered: D:\\Tools\\kestrelix.exe",
        toolRefused},
       // The advice comes once, after every PATH's messages.
       {"velmora-host: warning: there is no file D:\\Tools\\kestrelix.exe; "
        "the shell will find no program there"},
       writeAdvice},
      {{L"C:\\Tools\\tool.exe", kKestrelixPath, kPavexPath},
       6,
       {toolRefused, "registered: D:\\Tools\\kestrelix.exe", refusedOpen[0],
        refusedOpen[1]},
       {"velmora-host: warning: there is no file D:\\Tools\\kestrelix.exe; "
        "the shell will find no program there"},
       writeAdvice},
      // A usage error ends the run before anything is written.
      {{kPavexPath, L"--dll"},
       1,
       {},
       {"velmora-host: --dll needs a value (see velmora-host --help)"},
       ""},
      // The way out that the advice names.
      {{L"--per-user", kPavexPath},
       0,
       {"registered: C:\\Tools\\pavex.exe"},
       {},
       ""},
      {{L"--unregister", kPavexPath}, 6, {notRemoved}, {}, removeAdvice},
      // A key that cannot be read tells nothing of the path: no verdict, and
      // the advice for a read: elevation, where velmora-host has none, or
      // read access to the key.
      {{L"--check", kPavexPath},
       6,
       {"not registered: HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\"
        "CurrentVersion\\App Paths\\pavex6.exe",
        "not read: " + kPavexKey + ": OpenKey '" + kPavexKey +
            "' failed: " + denied},
       {},
       readAdvice + ": run velmora-host as administrator, or " + readAccess,
       readAdvice + ", though velmora-host runs elevated: " + readAccess},
      {{L"--unregister", kPavexPath, L"C:\\Tools\\tool.exe"},
       6,
       {notRemoved, toolRefused},
       {},
       removeAdvice},
      {{L"--unregister", L"C:\\Tools\\tool.exe", kPavexPath},
       6,
       {toolRefused, notRemoved},
       {},
       removeAdvice},
  };
  const UnelevatedToken unelevated;
  for (const Case& test : cases) {
    for (const bool elevated : {false, true}) {
      SCOPED_TRACE(CommandText(test.arguments) +
                   (elevated ? ", elevated" : ", not elevated"));
      DeleteAppPathsKeys();
      const RefusingKey refusing(kPavexPath);
      const HostRun run =
          RunHost(test.arguments, elevated ? nullptr : unelevated.Get());
      EXPECT_EQ(run.exitCode, test.exitCode);
      EXPECT_EQ(run.out, test.out);
      std::vector<std::string> err = test.err;
      if (!test.advice.empty()) {
        err.push_back(!elevated                     ? test.advice
                      : test.elevatedAdvice.empty() ? permissionsAdvice
                                                    : test.elevatedAdvice);
      }
      EXPECT_EQ(run.err, err);
      // Neither written nor removed: the value that was there, and no other.
      EXPECT_EQ(refusing.ValueNames(), std::vector<std::wstring>{L""});
    }
  }
}

// A DLL whose ExtInit refuses the host table is called no further, whatever
// velmora-host was asked to do with it: nothing is written, removed or
// checked, and no later PATH is tried.
TEST_F(VelmoraHostTest,
       ADllThatRefusesTheHostTableExitsThreeAndChangesNothing) {
  const std::wstring dll = BesideThisProgram(L"refusing-velmora.dll");
  const std::vector<std::string> refused = {
      "velmora-host: " + Utf8(dll) +
      " refused the host table (ExtInit returned 0)"};
  const struct {
    std::vector<std::wstring> options;
    std::vector<std::string> out;
  } cases[] = {
      {{}, {}},
      {{L"--per-user"}, {}},
      {{L"--trace"}, {}},
      {{L"--unregister"}, {}},
      {{L"--check"}, {}},
      {{L"--dry-run"}, {"dry run: the in-memory registry holds nothing"}},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> arguments = {L"--dll", dll};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {kPavexPath, kKestrelixPath});
    SCOPED_TRACE(CommandText(arguments));
    DeleteAppPathsKeys();
    PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", REG_SZ,
                     kPavexPath + L'\0');
    const HostRun run = RunHost(arguments);
    EXPECT_EQ(run.exitCode, 3u);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, refused);
    EXPECT_EQ(AppPathsStoredValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""),
              std::make_pair(DWORD{REG_SZ}, kPavexPath + L'\0'));
    EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"kestrelix.exe"));
    EXPECT_TRUE(NoAppPathsKey(HKEY_CURRENT_USER, L"pavex6.exe"));
  }
}

// With --dll, a removal takes the keys that the DLL itself writes for the
// path, here three (several-keys-velmora.dll): one line for each, in the
// order of their names, and the exit code of the one that matters most, a
// refused removal before all else, wherever it falls among them.
TEST_F(VelmoraHostTest, UnregisterOfSeveralKeysSaysEachAndExitsWithTheWorst) {
  const std::wstring dll = BesideThisProgram(L"several-keys-velmora.dll");
  const wchar_t* const standIn = L"velmora-stand-in.exe";
  const std::string path = Utf8(kPavexPath);
  const std::string standInKey =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
      "Paths\\velmora-stand-in.exe";
  const std::string kestrelixKey =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
      "Paths\\kestrelix.exe";
  const std::string permissionsAdvice =
      "velmora-host: the permissions of " + kPavexKey +
      " refused access, though velmora-host runs elevated: give this user "
      "full control of that key (in regedit: Permissions), then run "
      "velmora-host again";
  const std::wstring own = kPavexPath + L'\0';
  const std::wstring other = kOldPavexPath + L'\0';
  enum class Key { Own, Other, None, Refusing };
  const struct {
    const char* what;
    Key kestrelix, pavex, standIn;
    DWORD exitCode;
    std::vector<std::string> out;
    std::vector<std::string> err;
  } cases[] = {
      {"every key registers the path",
       Key::Own,
       Key::Own,
       Key::Own,
       0,
       {"unregistered: " + path, "unregistered: " + path,
        "unregistered: " + path},
       {}},
      {"one removed, one another path's, one missing",
       Key::Own,
       Key::Other,
       Key::None,
       0,
       {"unregistered: " + path,
        "left alone: " + path + ": " + kPavexKey +
            " registers 'C:\\Tools\\Old\\pavex.exe' instead",
        "not registered: " + path + ": there is no " + standInKey},
       {}},
      {"a refused removal between a removal and a missing key",
       Key::Own,
       Key::Refusing,
       Key::None,
       6,
       {"unregistered: " + path,
        "not removed: " + path + ": OpenKey '" + kPavexKey +
            "' failed: " + SystemMessage(ERROR_ACCESS_DENIED),
        "not registered: " + path + ": there is no " + standInKey},
       {permissionsAdvice}},
      {"a refused removal between a missing key and one left alone",
       Key::None,
       Key::Refusing,
       Key::Other,
       6,
       {"not registered: " + path + ": there is no " + kestrelixKey,
        "not removed: " + path + ": OpenKey '" + kPavexKey +
            "' failed: " + SystemMessage(ERROR_ACCESS_DENIED),
        "left alone: " + path + ": " + standInKey +
            " registers 'C:\\Tools\\Old\\pavex.exe' instead"},
       {permissionsAdvice}},
  };
  const auto arrange = [&](const wchar_t* exeName, Key key) {
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, exeName);
    if (key == Key::Own || key == Key::Other) {
      PutAppPathsValue(HKEY_LOCAL_MACHINE, exeName, L"", REG_SZ,
                       key == Key::Own ? own : other);
    }
  };
  // What a key registers afterwards: a refused one, once its access is back,
  // the path as before.
  const auto remains = [](Key key) -> std::optional<std::wstring> {
    switch (key) {
      case Key::Other:
        return kOldPavexPath;
      case Key::Refusing:
        return kPavexPath;
      default:
        return std::nullopt;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    arrange(L"kestrelix.exe", c.kestrelix);
    arrange(L"pavex6.exe", c.pavex);
    arrange(standIn, c.standIn);
    HostRun run;
    {
      std::optional<RefusingKey> refusing;
      if (c.pavex == Key::Refusing) {
        refusing.emplace(kPavexPath);
      }
      run = RunHost({L"--dll", dll, L"--unregister", kPavexPath});
      if (refusing) {
        EXPECT_EQ(refusing->ValueNames(), std::vector<std::wstring>{L""});
      }
    }
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"kestrelix.exe", L""),
              remains(c.kestrelix));
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""),
              remains(c.pavex));
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, standIn, L""),
              remains(c.standIn));
  }
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, standIn);
}

// The table of outcomes that every registering program is held to: each
// case's line on standard output, its advice on standard error, its success
// as exit code 0, and the registry read back.
TEST_F(VelmoraHostTest, GivesTheOutcomeOfEachCaseInTheSharedWords) {
  const UnelevatedToken unelevated;
  for (const velmora::outcomes::Case& c : velmora::outcomes::Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::wstring> arguments;
    if (c.action == velmora::outcomes::Action::Unregister) {
      arguments.push_back(L"--unregister");
    }
    if (c.perUser) {
      arguments.push_back(L"--per-user");
    }
    arguments.push_back(c.path);
    HostRun run;
    {
      const velmora::outcomes::Arrangement before(c);
      run = RunHost(arguments, c.elevated ? nullptr : unelevated.Get());
    }
    EXPECT_EQ(run.exitCode == 0, c.succeeds) << "exit code " << run.exitCode;
    EXPECT_TRUE(velmora::outcomes::HasLine(c, run.out));
    EXPECT_TRUE(velmora::outcomes::HasAdvice(c, run.err, "velmora-host: "));
    velmora::outcomes::CheckAfter(c);
  }
}

TEST_F(VelmoraHostTest, UnregisterRemovesOnlyWhatRegisteringThePathWrote) {
  const HKEY machine = HKEY_LOCAL_MACHINE;
  const HKEY user = HKEY_CURRENT_USER;
  const std::wstring both = L"C:\\kestrelix.exe\\pavex.exe";
  const std::wstring other = L"C:\\Other\\pavex.exe";
  const std::wstring nonAscii = L"C:\\\u00dcber \u6f22\\pavex.exe";
  const std::string noKey =
      "not registered: C:\\Tools\\pavex.exe: there is no ";
  // A key's default value afterwards, of type; nullopt: there is no key.
  struct KeyAfter {
    HKEY root;
    std::wstring exeName;
    std::optional<std::wstring> defaultValue;
    DWORD type = REG_SZ;
  };
  struct Case {
    std::vector<std::vector<std::wstring>> before;  // velmora-host runs
    // The machine-wide pavex6.exe default value, of otherType, with a NUL.
    std::optional<std::wstring> otherProduct;
    std::vector<std::wstring> arguments;
    DWORD exitCode;
    std::vector<std::string> out;
    std::vector<KeyAfter> after;
    // Removal draws no warning for a missing file: an uninstaller removes the
    // program first.
    std::vector<std::string> err = {};
    DWORD otherType = REG_SZ;
  };
  const Case cases[] = {
      {{{kPavexPath}, {kKestrelixPath}},
       std::nullopt,
       {L"--unregister", kPavexPath},
       0,
       {"unregistered: C:\\Tools\\pavex.exe"},
       {{machine, L"pavex6.exe", std::nullopt},
        {machine, L"kestrelix.exe", kKestrelixPath}}},
      // The key is the library's choice: pavex6.exe for a path holding both
      // names.
      {{{both}, {kKestrelixPath}},
       std::nullopt,
       {L"--unregister", both},
       0,
       {"unregistered: " + Utf8(both)},
       {{machine, L"pavex6.exe", std::nullopt},
        {machine, L"kestrelix.exe", kKestrelixPath}}},
      {{},
       other,
       {L"--unregister", kPavexPath},
       0,
       {"left alone: C:\\Tools\\pavex.exe: " + kPavexKey +
        " registers 'C:\\Other\\pavex.exe' instead"},
       {{machine, L"pavex6.exe", other}}},
      // PATH's text, but not as REG_SZ: not the registration that velmora
      // writes.
      {{},
       kPavexPath,
       {L"--unregister", kPavexPath},
       0,
       {"left alone: C:\\Tools\\pavex.exe: " + kPavexKey +
        " holds a default value of type 2"},
       {{machine, L"pavex6.exe", kPavexPath, REG_EXPAND_SZ}},
       {},
       REG_EXPAND_SZ},
      {{},
       kPavexPath,
       {L"--unregister", kPavexPath},
       0,
       {"left alone: C:\\Tools\\pavex.exe: " + kPavexKey +
        " holds a default value of type 3"},
       {{machine, L"pavex6.exe", kPavexPath, REG_BINARY}},
       {},
       REG_BINARY},
      {{},
       std::nullopt,
       {L"--unregister", kPavexPath},
       0,
       {noKey + kPavexKey},
       {}},
      {{{L"--per-user", kPavexPath}, {kPavexPath}},
       std::nullopt,
       {L"--unregister", L"--per-user", kPavexPath},
       0,
       {"unregistered: C:\\Tools\\pavex.exe"},
       {{user, L"pavex6.exe", std::nullopt},
        {machine, L"pavex6.exe", kPavexPath}}},
      {{{kPavexPath}},
       std::nullopt,
       {L"--unregister", L"--per-user", kPavexPath},
       0,
       {noKey +
        "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
        "Paths\\pavex6.exe"},
       {{machine, L"pavex6.exe", kPavexPath}}},
      {{{L"--view", L"32", nonAscii}},
       std::nullopt,
       {L"--unregister", L"--view", L"32", nonAscii},
       0,
       {"unregistered: " + Utf8(nonAscii)},
       {{machine, L"pavex6.exe", std::nullopt}}},
      // Windows compares file names ignoring case, and so does removal: the
      // same file written in other letter case is the path registered.
      {{{kPavexPath}},
       std::nullopt,
       {L"--unregister", L"C:\\TOOLS\\pavex.exe"},
       0,
       {"unregistered: C:\\TOOLS\\pavex.exe"},
       {{machine, L"pavex6.exe", std::nullopt}}},
      {{{nonAscii}},
       std::nullopt,
       {L"--unregister", L"c:\\\u00fcBER \u6f22\\pavex.exe"},
       0,
       {"unregistered: " + Utf8(L"c:\\\u00fcBER \u6f22\\pavex.exe")},
       {{machine, L"pavex6.exe", std::nullopt}}},
      {{{kPavexPath}},
       std::nullopt,
       {L"--unregister", kRefusedPath, kTooLongPath},
       5,
       {kRefusedLine, kTooLongLine},
       {{machine, L"pavex6.exe", kPavexPath}},
       {kTooLongError}},
      // The highest code wins, whether it comes first or last.
      {{{kPavexPath}},
       std::nullopt,
       {L"--unregister", kTooLongPath, kRefusedPath},
       5,
       {kTooLongLine, kRefusedLine},
       {{machine, L"pavex6.exe", kPavexPath}},
       {kTooLongError}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(CommandText(test.arguments));
    DeleteAppPathsKeys();
    for (const std::vector<std::wstring>& arguments : test.before) {
      ASSERT_EQ(RunHost(arguments).exitCode, 0u) << CommandText(arguments);
    }
    if (test.otherProduct) {
      PutAppPathsValue(machine, L"pavex6.exe", L"", test.otherType,
                       *test.otherProduct + L'\0');
    }
    const HostRun run = RunHost(test.arguments);
    EXPECT_EQ(run.exitCode, test.exitCode);
    EXPECT_EQ(run.out, test.out);
    EXPECT_EQ(run.err, test.err);
    for (const KeyAfter& key : test.after) {
      SCOPED_TRACE(Utf8(key.exeName) + (key.root == machine
                                            ? " under HKEY_LOCAL_MACHINE"
                                            : " under HKEY_CURRENT_USER"));
      if (key.defaultValue && key.type != REG_SZ) {
        EXPECT_EQ(AppPathsStoredValue(key.root, key.exeName, L""),
                  std::pair(key.type, *key.defaultValue + L'\0'));
      } else if (key.defaultValue) {
        EXPECT_EQ(AppPathsValue(key.root, key.exeName, L""), key.defaultValue);
      } else {
        EXPECT_TRUE(NoAppPathsKey(key.root, key.exeName));
      }
    }
  }
}

// The App Paths key of exeName under root, as velmora-host names it.
std::string KeyText(HKEY root, const std::wstring& exeName) {
  return (root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE\\"
                                     : "HKEY_CURRENT_USER\\") +
         Utf8(AppPathsKeyPath(exeName));
}

// Every App Paths key of velmora's names under both roots as the registry
// holds it: each value's name, type and data.
std::vector<std::string> AppPathsSnapshot() {
  std::vector<std::string> snapshot;
  for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (const wchar_t* exeName : {L"pavex6.exe", L"kestrelix.exe"}) {
      const std::string key = KeyText(root, exeName);
      HKEY handle = nullptr;
      if (RegOpenKeyExW(root, AppPathsKeyPath(exeName).c_str(), 0,
                        KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) {
        snapshot.push_back(key + ": no key");
        continue;
      }
      snapshot.push_back(key + ": a key");
      for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = std::size(name);
        BYTE data[2048];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(handle, index, name, &nameLength, nullptr, &type,
                          data, &size) != ERROR_SUCCESS) {
          break;
        }
        snapshot.push_back(key + ": '" +
                           velmora::Printable(std::wstring(name, nameLength)) +
                           "' " + velmora::DataText(type, data, size) +
                           " of type " + std::to_string(type));
      }
      RegCloseKey(handle);
    }
  }
  return snapshot;
}

std::string NotRegistered(HKEY root, const std::wstring& exeName) {
  return "not registered: " + KeyText(root, exeName);
}

// The table of what a key can hold, each made for real (by velmora-host, or
// written as it stands), and what --check says of it. The keys read back as
// they were (that nothing is written at all, not even a value as it was, the
// calls recorded in the 32-bit build show).
TEST_F(VelmoraHostTest, CheckNamesEachBrokenStateOfAKey) {
  const HKEY machine = HKEY_LOCAL_MACHINE;
  const HKEY user = HKEY_CURRENT_USER;
  const std::string machinePavex = KeyText(machine, L"pavex6.exe");
  const std::string userPavex = KeyText(user, L"pavex6.exe");
  const std::vector<std::string> noKestrelix = {
      NotRegistered(user, L"kestrelix.exe"),
      NotRegistered(machine, L"kestrelix.exe")};
  const std::string names = " names 'C:\\Tools\\pavex.exe'";
  const std::string registered = "registered: C:\\Tools\\pavex.exe";
  const std::string registerPavex =
      "; mend: velmora-host \"C:\\Tools\\pavex.exe\"";
  const std::string notFound =
      "not registered: C:\\Tools\\pavex.exe: none of its keys names it" +
      registerPavex;
  const std::string notSound =
      "not soundly registered: C:\\Tools\\pavex.exe: a key names it, but not "
      "every key above is sound: mend each as its line says";
  const std::string notAString = ", not a string (REG_SZ or REG_EXPAND_SZ)";
  const std::string link = " (a registry link to '" + Utf8(kLinkTarget) + "')";
  const std::wstring end(1, L'\0');
  // A value that expands past the longest Windows path: nine times a
  // variable of 4000 code units, which velmora-host inherits from this
  // program.
  const std::string longValue(4000, 'a');
  const EnvironmentVariable longVariable("VELMORA_LONG", longValue);
  std::wstring tooLong = L"C:";
  for (int i = 0; i < 9; ++i) {
    tooLong += L"\\%VELMORA_LONG%";
  }
  tooLong += L"\\pavex.exe";
  const std::size_t tooLongExpanded =
      tooLong.size() +
      9 * (longValue.size() - std::size(L"%VELMORA_LONG%") + 1);
  // A value written as it stands, in view (the views share App Paths on the
  // Windows versions velmora supports, and in both prefixes).
  struct Value {
    HKEY root;
    const wchar_t* name;
    DWORD type;
    std::wstring data;
    REGSAM view = 0;
  };
  struct Case {
    const char* state;
    std::vector<std::vector<std::wstring>> before;  // velmora-host runs
    // The machine-wide pavex6.exe made a registry link to kLinkTarget first,
    // through which its values below are written.
    bool linked;
    std::vector<Value> values;            // pavex6.exe's, then
    std::vector<std::wstring> arguments;  // after --check
    DWORD exitCode;
    std::vector<std::string> out;
  };
  const std::vector<std::string> nothing = {
      noKestrelix[0], noKestrelix[1], NotRegistered(user, L"pavex6.exe"),
      NotRegistered(machine, L"pavex6.exe")};
  const Case cases[] = {
      {"not registered", {}, false, {}, {}, 0, nothing},
      {"registered by velmora-host, per user and machine-wide",
       {{L"--per-user", kKestrelixFile}, {kPavexPath}},
       false,
       {},
       {},
       0,
       {"sound: " + KeyText(user, L"kestrelix.exe") +
            " names 'C:\\Tools\\kestrelix.exe'",
        noKestrelix[1], NotRegistered(user, L"pavex6.exe"),
        "sound: " + machinePavex + names}},
      // What a registration leaves when another process removed the key
      // between its writes: its removal takes it.
      {"no default value, Path alone",
       {},
       false,
       {{machine, L"Path", REG_SZ, L"C:\\Tools" + end}},
       {},
       7,
       {noKestrelix[0], noKestrelix[1], NotRegistered(user, L"pavex6.exe"),
        "unsound: " + machinePavex +
            ": it holds no default value, only Path 'C:\\Tools', as a "
            "registration that was cut short leaves it; mend: velmora-host "
            "--unregister \"C:\\Tools\\pavex.exe\""}},
      {"no default value, Path alone, per user, checked for the path",
       {},
       false,
       {{user, L"Path", REG_SZ, L"C:\\Tools" + end}},
       {kPavexPath},
       7,
       {"unsound: " + userPavex +
            ": it holds no default value, only Path 'C:\\Tools', as a "
            "registration that was cut short leaves it; mend: velmora-host "
            "--unregister --per-user \"C:\\Tools\\pavex.exe\"",
        NotRegistered(machine, L"pavex6.exe"), notFound}},
      // Another's value beside Path: no removal takes the key; registering
      // the program in the folder that Path names writes it whole.
      {"no default value, Path and another value",
       {},
       false,
       {{machine, L"Path", REG_SZ, L"C:\\Tools" + end},
        {machine, L"UseUrl", REG_SZ, L"1" + end}},
       {},
       7,
       {noKestrelix[0], noKestrelix[1], NotRegistered(user, L"pavex6.exe"),
        "unsound: " + machinePavex + ": it holds no default value" +
            registerPavex}},
      {"a default value of type REG_DWORD",
       {},
       false,
       {{machine, L"", REG_DWORD, std::wstring(2, L'\0'), KEY_WOW64_32KEY},
        {machine, L"Path", REG_SZ, L"C:\\Tools" + end}},
       {kPavexPath},
       7,
       {NotRegistered(user, L"pavex6.exe"),
        "unsound: " + machinePavex + ": its default value is REG_DWORD" +
            notAString + registerPavex,
        notFound}},
      {"a default value of type REG_MULTI_SZ",
       {},
       false,
       {{machine, L"", REG_MULTI_SZ, kPavexPath + end + end, KEY_WOW64_64KEY}},
       {},
       7,
       {noKestrelix[0], noKestrelix[1], NotRegistered(user, L"pavex6.exe"),
        "unsound: " + machinePavex + ": its default value is REG_MULTI_SZ" +
            notAString +
            "; mend: velmora-host \"<the full path of pavex.exe>\""}},
      {"REG_EXPAND_SZ that expands to the file",
       {},
       false,
       {{machine, L"", REG_EXPAND_SZ, L"%SystemDrive%\\Tools\\pavex.exe" + end,
         KEY_WOW64_32KEY},
        {machine, L"Path", REG_SZ, L"C:\\Tools" + end}},
       {kPavexPath},
       0,
       {NotRegistered(user, L"pavex6.exe"),
        "sound: " + machinePavex + names +
            " (REG_EXPAND_SZ '%SystemDrive%\\Tools\\pavex.exe')",
        registered}},
      // Expanded without a limit, and said without the text it expands to.
      {"REG_EXPAND_SZ that expands past the longest Windows path",
       {},
       false,
       {{machine, L"", REG_EXPAND_SZ, tooLong + end}},
       {},
       7,
       {noKestrelix[0], noKestrelix[1], NotRegistered(user, L"pavex6.exe"),
        "unsound: " + machinePavex + " (REG_EXPAND_SZ '" + Utf8(tooLong) +
            "'): it expands to " + std::to_string(tooLongExpanded) +
            " UTF-16 code units, more than a Windows path holds (32767); "
            "mend: velmora-host \"<the full path of pavex.exe>\""}},
      {"the file missing",
       {{L"C:\\Nowhere\\pavex.exe"}},
       false,
       {},
       {},
       7,
       {noKestrelix[0], noKestrelix[1], NotRegistered(user, L"pavex6.exe"),
        "unsound: " + machinePavex +
            " names 'C:\\Nowhere\\pavex.exe': there is no file "
            "C:\\Nowhere\\pavex.exe; mend: velmora-host --unregister "
            "\"C:\\Nowhere\\pavex.exe\""}},
      {"the file missing, checked for the program's new path",
       {{L"C:\\Nowhere\\pavex.exe"}},
       false,
       {},
       {kPavexPath},
       7,
       {NotRegistered(user, L"pavex6.exe"),
        "unsound: " + machinePavex +
            " names 'C:\\Nowhere\\pavex.exe': there is no file "
            "C:\\Nowhere\\pavex.exe" +
            registerPavex,
        notFound}},
      {"not a full path",
       {},
       false,
       {{machine, L"", REG_SZ, L"pavex.exe" + end}},
       {},
       7,
       {noKestrelix[0], noKestrelix[1], NotRegistered(user, L"pavex6.exe"),
        "unsound: " + machinePavex +
            " names 'pavex.exe': that is not a full path, and the shell "
            "starts a registered program only from one; mend: velmora-host "
            "--unregister \"pavex.exe\""}},
      // A control character is never written out raw.
      {"a control character in the path",
       {},
       false,
       {{machine, L"", REG_SZ, L"C:\\Tools\\a\tb\\pavex.exe" + end},
        {machine, L"Path", REG_SZ, L"C:\\Tools\\a\tb" + end}},
       {},
       7,
       {noKestrelix[0], noKestrelix[1], NotRegistered(user, L"pavex6.exe"),
        "unsound: " + machinePavex +
            " names 'C:\\Tools\\a\\x{9}b\\pavex.exe': that is no Windows path: "
            "it holds the control character U+0009, which no Windows file "
            "name can hold; mend: velmora-host --unregister "
            "\"C:\\Tools\\a\\x{9}b\\pavex.exe\""}},
      {"Path not its folder",
       {},
       false,
       {{machine, L"", REG_SZ, kPavexPath + end, KEY_WOW64_64KEY},
        {machine, L"Path", REG_SZ, L"C:\\Other" + end, KEY_WOW64_32KEY}},
       {kPavexPath},
       7,
       {NotRegistered(user, L"pavex6.exe"),
        "unsound: " + machinePavex + names +
            ": its Path is 'C:\\Other', not the file's folder 'C:\\Tools'" +
            registerPavex,
        notSound}},
      // Windows compares file names ignoring case: the folder in other
      // letter case is the file's folder.
      {"Path the folder in other letter case",
       {},
       false,
       {{machine, L"", REG_SZ, kPavexPath + end},
        {machine, L"Path", REG_SZ, L"c:\\TOOLS" + end}},
       {kPavexPath},
       0,
       {NotRegistered(user, L"pavex6.exe"), "sound: " + machinePavex + names,
        registered}},
      // The shell starts the program all the same: notes, not faults.
      {"Path with a trailing backslash",
       {},
       false,
       {{machine, L"", REG_SZ, kPavexPath + end},
        {machine, L"Path", REG_SZ, L"C:\\Tools\\" + end}},
       {kPavexPath},
       0,
       {NotRegistered(user, L"pavex6.exe"),
        "sound: " + machinePavex + names +
            "; note: its Path 'C:\\Tools\\' ends in a backslash, which "
            "velmora does not write",
        registered}},
      {"no Path",
       {},
       false,
       {{machine, L"", REG_SZ, kPavexPath + end}},
       {kPavexPath},
       0,
       {NotRegistered(user, L"pavex6.exe"),
        "sound: " + machinePavex + names +
            "; note: it holds no value Path, so the shell puts no folder on "
            "the program's PATH",
        registered}},
      // Hiding: for the path of the per-user key, the machine-wide key
      // registers it too; for the machine-wide one's, the per-user key goes.
      {"a per-user key hiding a machine-wide one that names another file",
       {{L"--per-user", kPavexPath}, {kOldPavexPath}},
       false,
       {},
       {kPavexPath},
       7,
       {"unsound: " + userPavex + names + ": it hides " + machinePavex +
            ", which names 'C:\\Tools\\Old\\pavex.exe' (the shell reads "
            "HKEY_CURRENT_USER first)" +
            registerPavex,
        "sound: " + machinePavex + " names 'C:\\Tools\\Old\\pavex.exe'",
        notSound}},
      {"the hiding per-user key, checked for the machine-wide one's path",
       {{L"--per-user", kPavexPath}, {kOldPavexPath}},
       false,
       {},
       {kOldPavexPath},
       7,
       {"unsound: " + userPavex + names + ": it hides " + machinePavex +
            ", which names 'C:\\Tools\\Old\\pavex.exe' (the shell reads "
            "HKEY_CURRENT_USER first); mend: velmora-host --unregister "
            "--per-user \"C:\\Tools\\pavex.exe\"",
        "sound: " + machinePavex + " names 'C:\\Tools\\Old\\pavex.exe'",
        "not soundly registered: C:\\Tools\\Old\\pavex.exe: a key names it, "
        "but not every key above is sound: mend each as its line says"}},
      // The same file in another letter case is no other file.
      {"a per-user key over a machine-wide one that names the same file",
       {{L"--per-user", kPavexPath}, {L"C:\\TOOLS\\pavex.exe"}},
       false,
       {},
       {kPavexPath},
       0,
       {"sound: " + userPavex + names,
        "sound: " + machinePavex + " names 'C:\\TOOLS\\pavex.exe'",
        registered}},
      // --per-user: HKEY_CURRENT_USER only, where nothing is hidden.
      {"the hiding per-user key, per user",
       {{L"--per-user", kPavexPath}, {kOldPavexPath}},
       false,
       {},
       {L"--per-user"},
       0,
       {noKestrelix[0], "sound: " + userPavex + names}},
      // --view: that view only; a key made in the other is the same key.
      {"registered for the path, in other letter case, in one view",
       {{L"--view", L"32", kPavexPath}},
       false,
       {},
       {L"--view", L"64", L"c:\\TOOLS\\pavex.exe"},
       0,
       {NotRegistered(user, L"pavex6.exe"), "sound: " + machinePavex + names,
        "registered: c:\\TOOLS\\pavex.exe"}},
      // Every PATH is checked, and the highest code is returned.
      {"registered for another path",
       {{kOldPavexPath}},
       false,
       {},
       {kPavexPath, kKestrelixFile},
       7,
       {NotRegistered(user, L"pavex6.exe"),
        "sound: " + machinePavex + " names 'C:\\Tools\\Old\\pavex.exe'",
        notFound, noKestrelix[0], noKestrelix[1],
        "not registered: C:\\Tools\\kestrelix.exe: none of its keys names "
        "it; mend: velmora-host \"C:\\Tools\\kestrelix.exe\""}},
      // A link is read as the shell reads it, through the link, and named.
      {"a registry link to a registration",
       {},
       true,
       {{machine, L"", REG_SZ, kPavexPath + end},
        {machine, L"Path", REG_SZ, L"C:\\Tools" + end}},
       {kPavexPath},
       0,
       {NotRegistered(user, L"pavex6.exe"),
        "sound: " + machinePavex + link + names, registered}},
      {"a registry link that leads nowhere",
       {},
       true,
       {},
       {kPavexPath},
       7,
       {NotRegistered(user, L"pavex6.exe"),
        "not registered: " + machinePavex + " (a registry link to '" +
            Utf8(kLinkTarget) + "', which is not there)",
        notFound}},
  };
  for (const Case& test : cases) {
    std::vector<std::wstring> arguments = {L"--check"};
    arguments.insert(arguments.end(), test.arguments.begin(),
                     test.arguments.end());
    SCOPED_TRACE(std::string(test.state) + ": " + CommandText(arguments));
    DeleteAppPathsKeys();
    RemoveLinkTarget();
    if (test.linked) {
      MakeAppPathsLink(L"pavex6.exe", kLinkTarget);
    }
    for (const std::vector<std::wstring>& registering : test.before) {
      ASSERT_EQ(RunHost(registering).exitCode, 0u) << CommandText(registering);
    }
    for (const Value& value : test.values) {
      PutAppPathsValue(value.root, L"pavex6.exe", value.name, value.type,
                       value.data, value.view);
    }
    const std::vector<std::string> before = AppPathsSnapshot();
    const HostRun run = RunHost(arguments);
    EXPECT_EQ(run.exitCode, test.exitCode);
    EXPECT_EQ(run.out, test.out);
    EXPECT_EQ(run.err, std::vector<std::string>{});
    for (const std::string& line : run.out) {
      EXPECT_EQ(std::find_if(line.begin(), line.end(),
                             [](char byte) {
                               return static_cast<unsigned char>(byte) < 0x20;
                             }),
                line.end())
          << "a control character raw in " << line;
    }
    EXPECT_EQ(AppPathsSnapshot(), before) << "--check wrote to the registry";
    if (test.linked) {
      EXPECT_EQ(AppPathsLinkTarget(L"pavex6.exe"), kLinkTarget);
    }
  }
  RemoveLinkTarget();
}

// With --trace, the library's calls into the probe, then the check's own
// reads, each in the trace's form; the result lines as without it.
TEST_F(VelmoraHostTest, CheckTraceShowsTheProbeThenEveryRead) {
  ASSERT_EQ(RunHost({kPavexPath}).exitCode, 0u);
  const HostRun plain = RunHost({L"--check", kPavexPath});
  const HostRun traced = RunHost({L"--check", L"--trace", kPavexPath});
  EXPECT_EQ(traced.exitCode, 0u);
  ASSERT_GT(traced.out.size(), plain.out.size());
  const auto reads =
      traced.out.end() - static_cast<std::ptrdiff_t>(plain.out.size());
  EXPECT_EQ(std::vector(reads, traced.out.end()), plain.out);
  const std::vector<std::string> calls(traced.out.begin(), reads);
  const auto firstRead = std::find_if(
      calls.begin(), calls.end(),
      [](const std::string& line) { return !line.starts_with("probe: "); });
  EXPECT_NE(firstRead, calls.begin()) << "no probe";
  // Each key is opened as itself (REG_OPTION_OPEN_LINK), to tell a link,
  // then as the shell reads it.
  const std::string key = "'" + Utf8(AppPathsKeyPath(L"pavex6.exe")) + "', ";
  const std::string query =
      "QueryValue(KEY, '', null, &0, data, &522) -> 0 "
      "type 1 size 38";
  const std::string asItself = std::to_string(REG_OPTION_OPEN_LINK) + ", " +
                               Hex(KEY_QUERY_VALUE) + ", &null) -> ";
  for (const std::string& line :
       {"OpenKey(HKCU, " + key + asItself + "2",
        "OpenKey(HKLM, " + key + asItself + "0 key KEY",
        std::string("QueryValue(KEY, 'SymbolicLinkValue', null, &0, data, "
                    "&520) -> 2"),
        "OpenKey(HKLM, " + key + "0, " + Hex(KEY_QUERY_VALUE) +
            ", &null) -> 0 key KEY",
        query, std::string("QueryInfoKey(KEY) -> 0 subkeys 0 values 2")}) {
    const std::vector<std::string> own =
        WithoutKeyHandles({firstRead, calls.end()});
    EXPECT_NE(std::find(own.begin(), own.end(), line), own.end())
        << "no line " << line;
  }
  for (auto line = firstRead; line != calls.end(); ++line) {
    EXPECT_FALSE(line->starts_with("SetValue") ||
                 line->starts_with("CreateKey") ||
                 line->starts_with("DeleteOpenKey"))
        << *line;
  }
}

#if defined(_WIN64)
// The 32-bit registry view's App Paths key of a win64 prefix, which is a
// registry link to the 64-bit view's, as Windows 7 and later share the key,
// made a key of its own while this lives, as Windows Vista redirected the
// 32-bit view's below Wow6432Node; a link again afterwards.
class SeparateViews {
 public:
  SeparateViews() {
    HKEY link = nullptr;
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kThirtyTwoBitKey,
                      REG_OPTION_OPEN_LINK, DELETE | KEY_WOW64_64KEY, &link),
        ERROR_SUCCESS);
    // A link is removed by its handle; removing it by name would follow it.
    EXPECT_EQ(NtDeleteKey(link), 0);
    RegCloseKey(link);
    HKEY own = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kThirtyTwoBitKey, 0, nullptr,
                              0, KEY_CREATE_SUB_KEY | KEY_WOW64_64KEY, nullptr,
                              &own, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(own);
  }
  ~SeparateViews() {
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, kThirtyTwoBitKey),
              ERROR_SUCCESS);
    HKEY link = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kThirtyTwoBitKey, 0, nullptr,
                              REG_OPTION_CREATE_LINK,
                              KEY_SET_VALUE | KEY_CREATE_LINK | KEY_WOW64_64KEY,
                              nullptr, &link, nullptr),
              ERROR_SUCCESS);
    // The target's name, without a NUL.
    const std::wstring target =
        L"\\Registry\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\"
        L"App Paths";
    EXPECT_EQ(
        RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                       reinterpret_cast<const BYTE*>(target.data()),
                       static_cast<DWORD>(target.size() * sizeof(wchar_t))),
        ERROR_SUCCESS);
    RegCloseKey(link);
  }
  SeparateViews(const SeparateViews&) = delete;
  SeparateViews& operator=(const SeparateViews&) = delete;

 private:
  static constexpr const wchar_t* kThirtyTwoBitKey =
      L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths";
};

// Where the two views are one key (as in the table above) it is checked once;
// where they are two, under each root in each view, and its lines say which:
// a key that one view's shell does not see is unsound, and a per-user key
// hides only the machine-wide key of its own view.
TEST_F(VelmoraHostTest, CheckLooksInBothViewsWhereTheyAreDifferentKeys) {
  const SeparateViews separate;
  const HKEY machine = HKEY_LOCAL_MACHINE;
  const HKEY userRoot = HKEY_CURRENT_USER;
  const std::string user = KeyText(userRoot, L"pavex6.exe");
  const std::string machineKey = KeyText(machine, L"pavex6.exe");
  const std::string names = " names 'C:\\Tools\\pavex.exe'";
  const std::string registered = "registered: C:\\Tools\\pavex.exe";
  const std::string notSound =
      "not soundly registered: C:\\Tools\\pavex.exe: a key names it, but not "
      "every key above is sound: mend each as its line says";
  const std::string unseen =
      "unsound: " + machineKey + " (32-bit view)" + names +
      ": the 64-bit shell does not see it, since " + machineKey +
      " (64-bit view) is not there; mend: velmora-host --view 64 "
      "\"C:\\Tools\\pavex.exe\"";
  // A registration as velmora writes it: the default value and Path.
  struct Registration {
    HKEY root;
    REGSAM view;
    std::wstring path;
  };
  const Registration in32 = {machine, KEY_WOW64_32KEY, kPavexPath};
  const Registration perUser = {userRoot, 0, kPavexPath};
  struct Case {
    const char* state;
    std::vector<Registration> registrations;
    std::vector<std::wstring> options;
    DWORD exitCode;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"in the 32-bit view only",
       {in32},
       {},
       7,
       {"not registered: " + user + " (32-bit view)",
        "not registered: " + user + " (64-bit view)", unseen,
        "not registered: " + machineKey + " (64-bit view)", notSound}},
      {"in the 32-bit view only, that view checked",
       {in32},
       {L"--view", L"32"},
       0,
       {"not registered: " + user, "sound: " + machineKey + names, registered}},
      {"in the 32-bit view only, the other view checked",
       {in32},
       {L"--view", L"64"},
       7,
       {"not registered: " + user, "not registered: " + machineKey,
        "not registered: C:\\Tools\\pavex.exe: none of its keys names it; "
        "mend: velmora-host --view 64 \"C:\\Tools\\pavex.exe\""}},
      {"in both views",
       {in32, {machine, KEY_WOW64_64KEY, kPavexPath}},
       {},
       0,
       {"not registered: " + user + " (32-bit view)",
        "not registered: " + user + " (64-bit view)",
        "sound: " + machineKey + " (32-bit view)" + names,
        "sound: " + machineKey + " (64-bit view)" + names, registered}},
      // The per-user key names what the 32-bit view's machine-wide key
      // names: it hides nothing there, whatever the 64-bit view holds.
      {"per user, over another file in the 64-bit view only",
       {perUser, in32, {machine, KEY_WOW64_64KEY, kOldPavexPath}},
       {},
       7,
       {"sound: " + user + " (32-bit view)" + names,
        "unsound: " + user + " (64-bit view)" + names + ": it hides " +
            machineKey +
            " (64-bit view), which names 'C:\\Tools\\Old\\pavex.exe' (the "
            "shell reads HKEY_CURRENT_USER first); mend: velmora-host --view "
            "64 \"C:\\Tools\\pavex.exe\"",
        "sound: " + machineKey + " (32-bit view)" + names,
        "sound: " + machineKey +
            " (64-bit view) names 'C:\\Tools\\Old\\pavex.exe'",
        notSound}},
      {"per user, over the 32-bit view's machine-wide key only",
       {perUser, in32},
       {},
       7,
       {"sound: " + user + " (32-bit view)" + names,
        "sound: " + user + " (64-bit view)" + names, unseen,
        "not registered: " + machineKey + " (64-bit view)", notSound}},
  };
  for (const Case& test : cases) {
    std::vector<std::wstring> arguments = {L"--check"};
    arguments.insert(arguments.end(), test.options.begin(), test.options.end());
    arguments.push_back(kPavexPath);
    SCOPED_TRACE(std::string(test.state) + ": " + CommandText(arguments));
    DeleteAppPathsKeys();
    for (const REGSAM view :
         {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
      RemoveAppPathsKey(machine, L"pavex6.exe", view);
    }
    for (const Registration& registration : test.registrations) {
      const std::wstring& path = registration.path;
      PutAppPathsValue(registration.root, L"pavex6.exe", L"", REG_SZ,
                       path + L'\0', registration.view);
      PutAppPathsValue(registration.root, L"pavex6.exe", L"Path", REG_SZ,
                       path.substr(0, path.rfind(L'\\')) + L'\0',
                       registration.view);
    }
    const HostRun run = RunHost(arguments);
    EXPECT_EQ(run.exitCode, test.exitCode);
    EXPECT_EQ(run.out, test.out);
  }
  for (const REGSAM view : {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
    RemoveAppPathsKey(machine, L"pavex6.exe", view);
  }
}

// A REG_EXPAND_SZ value is judged as the shell of the view expands it on this
// Windows, not in the checking program's own environment: the 32-bit
// velmora-host, whose %ProgramFiles% is the 32-bit programs' folder, gives the
// verdict of the 64-bit one, for the 64-bit shell and for the 32-bit one.
TEST_F(VelmoraHostTest, CheckExpandsAsTheShellOfTheViewFromBothArchitectures) {
  wchar_t programFiles[MAX_PATH];
  ASSERT_NE(GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH),
            0u);
  wchar_t programFiles32[MAX_PATH];
  ASSERT_NE(
      GetEnvironmentVariableW(L"ProgramFiles(x86)", programFiles32, MAX_PATH),
      0u);
  const std::wstring folder = std::wstring(programFiles) + L"\\Velmora Check";
  const std::wstring path = folder + L"\\pavex.exe";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) ||
              GetLastError() == ERROR_ALREADY_EXISTS);
  MakeFile(path, "");
  const std::wstring value = L"%ProgramFiles%\\Velmora Check\\pavex.exe";
  PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", REG_EXPAND_SZ,
                   value + L'\0');
  PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path", REG_EXPAND_SZ,
                   std::wstring(L"%ProgramFiles%\\Velmora Check") + L'\0');
  const std::string machineKey = KeyText(HKEY_LOCAL_MACHINE, L"pavex6.exe");
  const std::string userKey =
      "not registered: " + KeyText(HKEY_CURRENT_USER, L"pavex6.exe");
  const std::string expanded = " (REG_EXPAND_SZ '" + Utf8(value) + "')";
  const std::wstring path32 =
      std::wstring(programFiles32) + L"\\Velmora Check\\pavex.exe";
  const struct {
    std::vector<std::wstring> options;
    DWORD exitCode;
    std::vector<std::string> out;
  } cases[] = {
      {{},
       0,
       {userKey,
        "sound: " + machineKey + " names '" + Utf8(path) + "'" + expanded,
        "registered: " + Utf8(path)}},
      {{L"--view", L"64"},
       0,
       {userKey,
        "sound: " + machineKey + " names '" + Utf8(path) + "'" + expanded,
        "registered: " + Utf8(path)}},
      // The 32-bit shell expands it to the 32-bit programs' folder.
      {{L"--view", L"32"},
       7,
       {userKey,
        "unsound: " + machineKey + " names '" + Utf8(path32) + "'" + expanded +
            ": there is no file " + Utf8(path32) +
            "; mend: velmora-host --view 32 \"" + Utf8(path) + "\"",
        "not registered: " + Utf8(path) +
            ": none of its keys names it; mend: velmora-host --view 32 \"" +
            Utf8(path) + "\""}},
  };
  for (const auto& [options, exitCode, out] : cases) {
    std::vector<std::wstring> arguments = {L"--check"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(path);
    SCOPED_TRACE(CommandText(arguments));
    const HostRun own = RunHost(arguments);
    EXPECT_EQ(own.exitCode, exitCode);
    EXPECT_EQ(own.out, out);
    // The 32-bit build's velmora-host, beside the 32-bit velmora.dll.
    const ProgramRun run32 = RunProgram(
        BesideThisProgram(L"..\\..\\bin\\velmora-host.exe"), arguments);
    EXPECT_EQ(run32.exitCode, exitCode) << "the 32-bit velmora-host";
    EXPECT_EQ(CrLfLines(run32.out), out) << "the 32-bit velmora-host";
  }
  DeleteFileW(path.c_str());
  RemoveDirectoryW(folder.c_str());
}
#endif

// The call recorder redirects the entries of i386 functions: what velmora-host
// hands advapi32 is seen in the 32-bit build only.
#if !defined(_WIN64)
// What reaches advapi32 and the shell from velmora-host's own process: the
// root and the access mask of each call that registering (and its read-back),
// removing and checking make, and the shell told after a removal, by
// velmora-host itself.
TEST_F(VelmoraHostTest, HandsAdvapi32TheChosenRootAndViewAndTellsTheShell) {
  const CallRecording recording;
  const std::string key = "'" + Utf8(AppPathsKeyPath(L"pavex6.exe")) + "'";
  const std::string notify = "SHChangeNotify(0x8000000, 0, null, null)";
  struct Case {
    std::vector<std::wstring> options;
    HKEY root;
    std::string rootText;
    REGSAM view;
  };
  const Case cases[] = {
      {{}, HKEY_LOCAL_MACHINE, "HKLM", 0},
      {{L"--view", L"32"}, HKEY_LOCAL_MACHINE, "HKLM", KEY_WOW64_32KEY},
      {{L"--view", L"64"}, HKEY_LOCAL_MACHINE, "HKLM", KEY_WOW64_64KEY},
      {{L"--per-user"}, HKEY_CURRENT_USER, "HKCU", 0},
      {{L"--view", L"64", L"--per-user"},
       HKEY_CURRENT_USER,
       "HKCU",
       KEY_WOW64_64KEY},
  };
  for (const Case& test : cases) {
    std::vector<std::wstring> arguments = {L"--dll", CallRecording::Library()};
    arguments.insert(arguments.end(), test.options.begin(), test.options.end());
    arguments.push_back(kPavexPath);
    SCOPED_TRACE(CommandText(arguments));
    DeleteAppPathsKeys();
    const std::string under = "(" + test.rootText + ", " + key + ", ";
    // Each value's key is created for reading, then opened for writing.
    const std::vector<std::string> writeOneValue = {
        "RegCreateKeyExW" + under + Hex(KEY_READ | test.view) + ") -> 0",
        "RegOpenKeyExW" + under + Hex(KEY_READ | KEY_SET_VALUE | test.view) +
            ") -> 0"};
    std::vector<std::string> registering = writeOneValue;
    registering.insert(registering.end(), writeOneValue.begin(),
                       writeOneValue.end());
    // Then velmora-host reads both values back, each through a key of its
    // own, and opens the key as itself, to tell whether it is a link.
    const std::string readBack =
        "RegOpenKeyExW" + under + Hex(KEY_QUERY_VALUE | test.view) + ") -> 0";
    const std::string asItself = "RegOpenKeyExW" + under +
                                 Hex(KEY_QUERY_VALUE | test.view) +
                                 ", REG_OPTION_OPEN_LINK) -> ";
    registering.insert(registering.end(), {readBack, readBack, asItself + "0"});

    recording.Clear();
    const HostRun registered = RunHost(arguments);
    EXPECT_EQ(registered.exitCode, 0u);
    EXPECT_EQ(AppPathsValue(test.root, L"pavex6.exe", L""), kPavexPath);
    EXPECT_EQ(recording.CallsOf("velmora-host.exe"), registering);
    EXPECT_EQ(recording.CallsOf("velmora.dll"), std::vector{notify});

    arguments.insert(arguments.begin() + 2, L"--unregister");
    recording.Clear();
    const HostRun removed = RunHost(arguments);
    EXPECT_EQ(removed.exitCode, 0u);
    EXPECT_EQ(removed.out, std::vector{"unregistered: " + Utf8(kPavexPath)});
    EXPECT_TRUE(NoAppPathsKey(test.root, L"pavex6.exe"));
    // The library's notification comes from the probe, before the removal.
    EXPECT_EQ(recording.CallsOf("velmora.dll"), std::vector{notify});
    // The key, as itself, is judged, then opened again to be removed by its
    // own handle (ntdll's NtDeleteKey, which advapi32 does not reach): no
    // removal by name, which would follow a link.
    EXPECT_EQ(
        recording.CallsOf("velmora-host.exe"),
        (std::vector<std::string>{asItself + "0",
                                  "RegOpenKeyExW" + under +
                                      Hex(DELETE | KEY_ENUMERATE_SUB_KEYS |
                                          KEY_QUERY_VALUE | test.view) +
                                      ", REG_OPTION_OPEN_LINK) -> 0",
                                  notify}));

    // Nothing removed, nothing to tell.
    recording.Clear();
    EXPECT_EQ(RunHost(arguments).exitCode, 0u);
    EXPECT_EQ(recording.CallsOf("velmora-host.exe"),
              std::vector{asItself + "2"});
  }

  // Another product's registration, left alone: nothing to tell either.
  DeleteAppPathsKeys();
  PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", REG_SZ,
                   L"C:\\Other\\pavex.exe" + std::wstring(1, L'\0'));
  recording.Clear();
  const HostRun leftAlone = RunHost(
      {L"--dll", CallRecording::Library(), L"--unregister", kPavexPath});
  EXPECT_EQ(leftAlone.exitCode, 0u);
  EXPECT_EQ(recording.CallsOf("velmora-host.exe"),
            std::vector{"RegOpenKeyExW(HKLM, " + key +
                        ", 0x1, REG_OPTION_OPEN_LINK) -> 0"});

  // --check opens each key for KEY_QUERY_VALUE and for nothing more, in each
  // view to tell them apart and then in its own, as itself to tell a link and
  // as the shell reads it, and creates, removes and tells nothing itself.
  // (Wine's registry keeps the time of a key's last write when a value is
  // written again as it was, so only this shows that nothing is written at
  // all.)
  recording.Clear();
  const HostRun checked =
      RunHost({L"--dll", CallRecording::Library(), L"--check", kPavexPath});
  EXPECT_EQ(checked.exitCode, 7u);
  EXPECT_EQ(
      recording.CallsOf("velmora-host.exe"),
      (std::vector<std::string>{
          "RegOpenKeyExW(HKCU, " + key + ", 0x201) -> 2",
          "RegOpenKeyExW(HKCU, " + key + ", 0x101) -> 2",
          "RegOpenKeyExW(HKLM, " + key + ", 0x201) -> 0",
          "RegOpenKeyExW(HKLM, " + key + ", 0x101) -> 0",
          "RegOpenKeyExW(HKCU, " + key + ", 0x1, REG_OPTION_OPEN_LINK) -> 2",
          "RegOpenKeyExW(HKLM, " + key + ", 0x1, REG_OPTION_OPEN_LINK) -> 0",
          "RegOpenKeyExW(HKLM, " + key + ", 0x1) -> 0"}));
  // The library's notification, for the probe.
  EXPECT_EQ(recording.CallsOf("velmora.dll"), std::vector{notify});
}

#endif

}  // namespace
