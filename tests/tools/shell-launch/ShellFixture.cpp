#include "ShellFixture.h"

#include <shlobj.h>

#include <algorithm>

#include "AppPathsKeys.h"
#include "BesideThisProgram.h"
#include "HostCallText.h"
#include "StandardStream.h"

namespace {

std::string Output(const ShellStart& start) {
  std::string text = "shell-launch printed:\n";
  for (const std::string& line : Lines(start.run.out)) {
    text += "  " + line + "\n";
  }
  return text + start.run.err;
}

std::string ResultLine(Launcher launcher, const std::string& outcome) {
  return std::string("ShellExecuteExW from a ") +
         (launcher == Launcher::k32Bit ? "32" : "64") +
         "-bit process: " + outcome;
}

}  // namespace

const std::wstring ShellFixture::kPavex =
    L"C:\\velmora-shell\\Pavex\\pavex.exe";
const std::wstring ShellFixture::kPavexElsewhere =
    L"C:\\velmora-shell\\P\u00e4vex zwei\\pavex.exe";
const std::wstring ShellFixture::kKestrelix =
    L"C:\\velmora-shell\\Kestrel Tools\\kestrelix.exe";

std::vector<std::string> PathFolders(const std::string& path) {
  std::vector<std::string> folders;
  for (std::size_t begin = 0, end = 0; end != std::string::npos;
       begin = end + 1) {
    end = path.find(';', begin);
    folders.push_back(path.substr(begin, end - begin));
  }
  return folders;
}

std::wstring FolderOf(const std::wstring& path) {
  return path.substr(0, path.rfind(L'\\'));
}

void ShellFixture::SetUpTestSuite() {
  const std::wstring sample = BesideThisProgram(L"sample-program.exe");
  for (const std::wstring& path : {kPavex, kPavexElsewhere, kKestrelix}) {
    SHCreateDirectoryExW(nullptr, FolderOf(path).c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(sample.c_str(), path.c_str(), FALSE))
        << velmora::Printable(path) << ": error " << GetLastError();
  }
}

void ShellFixture::SetUp() { RemoveRegistrations(); }

void ShellFixture::TearDown() { RemoveRegistrations(); }

void ShellFixture::RemoveRegistrations() {
  for (const wchar_t* exeName : {L"pavex6.exe", L"kestrelix.exe"}) {
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, exeName, KEY_WOW64_32KEY);
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, exeName, KEY_WOW64_64KEY);
    RemoveAppPathsKey(HKEY_CURRENT_USER, exeName);
  }
}

const std::vector<std::vector<std::wstring>> ShellFixture::kViewOptions = {
    {}, {L"--view", L"32"}, {L"--view", L"64"}};

std::string ShellFixture::ViewName(const std::vector<std::wstring>& options) {
  return options.empty() ? "no view"
                         : "--view " + velmora::Printable(options[1]);
}

::testing::AssertionResult ShellFixture::Registered(
    const std::vector<std::wstring>& arguments) {
  const ProgramRun run =
      RunProgram(BesideThisProgram(L"velmora-host.exe"), arguments);
  if (run.exitCode == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "velmora-host exited with " << run.exitCode << ": " << run.err;
}

ShellStart ShellFixture::Start(Launcher launcher, const std::wstring& file,
                               const std::wstring& parameters) {
  ShellStart start;
  start.run = RunProgram(
      BesideThisProgram(launcher == Launcher::k32Bit ? L"shell-launch.exe"
                                                     : L"shell-launch64.exe"),
      {file, parameters});
  for (const std::string& line : Lines(start.run.out)) {
    if (start.result.empty()) {
      start.result = line;
    } else if (line.starts_with("program: ")) {
      start.program = line.substr(9);
    } else if (line.starts_with("argument: ")) {
      start.arguments.push_back(line.substr(10));
    } else if (line.starts_with("PATH: ")) {
      start.path = line.substr(6);
    }
  }
  return start;
}

void ExpectStarted(const ShellStart& start, Launcher launcher,
                   const std::wstring& program,
                   const std::vector<std::string>& arguments) {
  EXPECT_EQ(start.run.exitCode, 0u) << Output(start);
  EXPECT_EQ(start.result, ResultLine(launcher, "started, exit code 0"))
      << Output(start);
  EXPECT_EQ(start.program, velmora::Utf8(program)) << Output(start);
  EXPECT_EQ(start.arguments, arguments) << Output(start);
}

void ExpectRegisteredStart(const ShellStart& start, Launcher launcher,
                           const std::wstring& program,
                           const std::vector<std::string>& arguments) {
  ExpectStarted(start, launcher, program, arguments);
  const std::string folder = velmora::Utf8(FolderOf(program));
  const std::vector<std::string> folders = PathFolders(start.path);
  EXPECT_NE(std::find(folders.begin(), folders.end(), folder), folders.end())
      << folder << " is not on the started program's PATH\n"
      << Output(start);
}

void ExpectNotFound(const ShellStart& start, Launcher launcher) {
  EXPECT_EQ(start.run.exitCode, 2u) << Output(start);
  EXPECT_TRUE(start.result.starts_with(ResultLine(launcher, "not started: ")) &&
              start.result.ends_with(" (2)"))
      << Output(start);
  EXPECT_EQ(Lines(start.run.out).size(), 1u) << Output(start);
}
