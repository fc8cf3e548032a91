// velmora-host.exe as its users run it: a child process with a command line,
// an exit code and its output, writing the registry of the Windows it runs on.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BesideThisProgram.h"
#include "HostCallText.h"

namespace {

const std::wstring kAppPaths =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const std::wstring kPavexPath = L"C:\\Tools\\pavex.exe";

// One argument as the child's command-line parser reads it back: quoted, with
// the backslashes before a quote (its own or the closing one) doubled.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t unit : argument) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(unit == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    quoted.push_back(unit);
    backslashes = 0;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

std::string ReadAll(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0) {
    text.append(buffer, got);
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

struct HostRun {
  DWORD exitCode = 0;
  std::vector<std::string> out;  // standard output, line by line
  std::string err;               // standard error
};

HostRun RunHost(const std::vector<std::wstring>& arguments) {
  const std::wstring program = BesideThisProgram(L"velmora-host.exe");
  std::wstring commandLine = Quoted(program);
  for (const std::wstring& argument : arguments) {
    commandLine += L" " + Quoted(argument);
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  EXPECT_TRUE(CreatePipe(&outRead, &outWrite, &inheritable, 0));
  EXPECT_TRUE(CreatePipe(&errRead, &errWrite, &inheritable, 0));
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                     TRUE, 0, nullptr, nullptr, &startup, &child);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  HostRun run;
  if (!started) {
    ADD_FAILURE() << "velmora-host.exe did not start, error " << GetLastError();
  } else {
    // Both pipes are drained at once, so that neither can fill and stall the
    // child.
    std::thread errReader([&] { run.err = ReadAll(errRead); });
    run.out = Lines(ReadAll(outRead));
    errReader.join();
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &run.exitCode);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return run;
}

// A value of an App Paths key in the real registry: its type and text.
std::optional<std::pair<DWORD, std::wstring>> AppPathsValue(
    const std::wstring& exeName, const wchar_t* valueName) {
  wchar_t data[1024];
  DWORD size = sizeof data;
  DWORD type = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, (kAppPaths + exeName).c_str(), valueName,
                   RRF_RT_ANY, &type, data, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::pair{type, std::wstring(data, size / sizeof(wchar_t) - 1)};
}

bool AppPathsKeyExists(const std::wstring& exeName) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kAppPaths + exeName).c_str(), 0,
                    KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

class VelmoraHostTest : public ::testing::Test {
 protected:
  void SetUp() override { DeleteAppPathsKeys(); }
  void TearDown() override { DeleteAppPathsKeys(); }

  static void DeleteAppPathsKeys() {
    for (const wchar_t* exeName : {L"pavex6.exe", L"kestrelix.exe"}) {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kAppPaths + exeName).c_str());
    }
  }
};

TEST_F(VelmoraHostTest, WritesTheDefaultValueAndTheFolderAsStrings) {
  struct Case {
    std::vector<std::wstring> options;
    std::wstring path;
    std::wstring exeName;
    std::wstring folder;
  };
  const std::wstring longest =
      L"C:\\" + std::wstring(246, L'a') + L"\\pavex.exe";
  ASSERT_EQ(longest.size(), 259u);
  const Case cases[] = {
      {{},
       L"C:\\Program Files\\Pavex\\pavex.exe",
       L"pavex6.exe",
       L"C:\\Program Files\\Pavex"},
      {{L"--view", L"32"},
       L"D:\\Tools\\kestrelix.exe",
       L"kestrelix.exe",
       L"D:\\Tools"},
      {{L"--view", L"64"},
       L"C:\\\u00dcber \u6f22\\pavex.exe",
       L"pavex6.exe",
       L"C:\\\u00dcber \u6f22"},
      {{}, longest, L"pavex6.exe", longest.substr(0, 249)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(velmora::Printable(test.path));
    DeleteAppPathsKeys();
    std::vector<std::wstring> arguments = test.options;
    arguments.push_back(test.path);
    const HostRun run = RunHost(arguments);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.out, std::vector<std::string>{"registered: " +
                                                velmora::Printable(test.path)});
    EXPECT_EQ(AppPathsValue(test.exeName, L""),
              std::pair(DWORD{REG_SZ}, test.path));
    EXPECT_EQ(AppPathsValue(test.exeName, L"Path"),
              std::pair(DWORD{REG_SZ}, test.folder));
  }
}

TEST_F(VelmoraHostTest, DryRunWritesNothingAndShowsTheInMemoryRegistry) {
  const HostRun run = RunHost({L"--dry-run", kPavexPath});
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_FALSE(AppPathsKeyExists(L"pavex6.exe"));
  const std::vector<std::string> tail = {
      "  HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
      "Paths\\pavex6.exe",
      "    '' = REG_SZ 'C:\\Tools\\pavex.exe'",
      "    'Path' = REG_SZ 'C:\\Tools'",
  };
  ASSERT_GT(run.out.size(), tail.size() + 1);
  EXPECT_EQ(run.out.front(), "registered: C:\\Tools\\pavex.exe");
  EXPECT_EQ(run.out[1], "dry run: the in-memory registry holds");
  EXPECT_EQ(std::vector(run.out.end() - 3, run.out.end()), tail);
}

// Key handles differ between the real registry and the in-memory one; the
// calls, their other arguments and their results do not.
std::vector<std::string> WithoutKeyHandles(std::vector<std::string> lines) {
  static const std::regex handle(
      "(key |\\((?=0x[0-9a-f]+\\)|0x[0-9a-f]+, '))0x[0-9a-f]+");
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
  ASSERT_EQ(real.exitCode, 0u) << real.err;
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
}

TEST_F(VelmoraHostTest, HelpPrintsTheUsageAndTheExitCodes) {
  const HostRun run = RunHost({L"--help", kPavexPath});
  EXPECT_EQ(run.exitCode, 0u);
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.front(), "Usage: velmora-host [OPTION...] PATH...");
  for (const char* line : {"Exit codes:", "  0  every PATH was registered"}) {
    EXPECT_NE(std::find_if(run.out.begin(), run.out.end(),
                           [&](const std::string& out) {
                             return out.starts_with(line);
                           }),
              run.out.end())
        << line;
  }
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(AppPathsKeyExists(L"pavex6.exe"));
}

TEST_F(VelmoraHostTest, ExitCodesTellEachFailureApart) {
  const std::wstring tooLong =
      L"C:\\" + std::wstring(247, L'a') + L"\\pavex.exe";
  ASSERT_EQ(tooLong.size(), 260u);
  const std::wstring refused = L"C:\\Tools\\Pavex.exe";
  struct Case {
    std::vector<std::wstring> arguments;
    DWORD exitCode;
    std::vector<std::string> out;
    std::string errorPart;  // empty: nothing on standard error
    bool written;           // whether the pavex6.exe key exists afterwards
  };
  const Case cases[] = {
      {{}, 1, {}, "no PATH given", false},
      {{L"--frobnicate", kPavexPath},
       1,
       {},
       "unknown option --frobnicate",
       false},
      {{L"--view", L"16", kPavexPath}, 1, {}, "--view takes 32 or 64", false},
      {{L"--dll"}, 1, {}, "--dll needs a value", false},
      {{L"--dry-run", L"--view", L"32", kPavexPath}, 1, {}, "--dry-run", false},
      {{L"--dll", L"C:\\nowhere\\velmora.dll", kPavexPath},
       2,
       {},
       "cannot load C:\\nowhere\\velmora.dll",
       false},
      {{L"--dll", L"kernel32.dll", kPavexPath},
       3,
       {},
       "kernel32.dll does not export ExtInit",
       false},
      {{L"--trace", refused}, 4, {"refused: C:\\Tools\\Pavex.exe"}, "", false},
      {{kPavexPath, refused},
       4,
       {"registered: C:\\Tools\\pavex.exe", "refused: C:\\Tools\\Pavex.exe"},
       "",
       true},
      {{L"--trace", tooLong}, 5, {}, "not passed on: 260 UTF-16", false},
      {{tooLong, refused},
       5,
       {"refused: C:\\Tools\\Pavex.exe"},
       "not passed on: 260 UTF-16",
       false},
  };
  for (const Case& test : cases) {
    std::wstring command;
    for (const std::wstring& argument : test.arguments) {
      command += L" " + argument;
    }
    SCOPED_TRACE(velmora::Printable(command));
    DeleteAppPathsKeys();
    const HostRun run = RunHost(test.arguments);
    EXPECT_EQ(run.exitCode, test.exitCode);
    EXPECT_EQ(run.out, test.out);
    if (test.errorPart.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(test.errorPart), std::string::npos) << run.err;
    }
    EXPECT_EQ(AppPathsKeyExists(L"pavex6.exe"), test.written);
  }
}

}  // namespace
