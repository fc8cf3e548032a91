// sample-program.exe run directly: the report it writes to the file that
// VELMORA_SAMPLE_REPORT names.
#include <gtest/gtest.h>
#include <windows.h>
// shlobj.h needs the types that windows.h declares.
#include <shlobj.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BesideThisProgram.h"
#include "HostCallText.h"
#include "ProgramRun.h"
#include "StandardStream.h"

namespace {

std::wstring TemporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  return std::wstring(folder, length);
}

std::string Contents(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::wstring PathVariable() {
  wchar_t path[32767];
  const DWORD length = GetEnvironmentVariableW(L"PATH", path, 32767);
  return std::wstring(path, length);
}

TEST(SampleProgramTest, ReportsItsPathItsArgumentsAndItsPathVariable) {
  const std::wstring folder = L"C:\\velmora-sample\\Pr\u00fcfung \u6f22";
  const std::wstring program = folder + L"\\pavex.exe";
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(BesideThisProgram(L"sample-program.exe").c_str(),
                        program.c_str(), FALSE))
      << "error " << GetLastError();
  const std::wstring report = TemporaryFolder() + L"sample report.txt";
  std::ofstream(report.c_str()) << std::string(5000, 'x');
  SetEnvironmentVariableW(L"VELMORA_SAMPLE_REPORT", report.c_str());

  const std::vector<std::wstring> arguments = {
      L"first", L"two words",   L"a \"quote\"", L"\u00dcber \u6f22",
      L"",      L"C:\\Folder\\"};
  const ProgramRun run = RunProgram(program, arguments);
  SetEnvironmentVariableW(L"VELMORA_SAMPLE_REPORT", nullptr);
  EXPECT_EQ(run.exitCode, 0u);
  std::string expected = "program: " + velmora::Utf8(program) + "\n";
  for (const std::wstring& argument : arguments) {
    expected += "argument: " + velmora::Utf8(argument) + "\n";
  }
  expected += "PATH: " + velmora::Utf8(PathVariable()) + "\n";
  EXPECT_EQ(Contents(report), expected);
  DeleteFileW(report.c_str());
}

TEST(SampleProgramTest, FailsWhenItHasNowhereToReport) {
  const std::wstring program = BesideThisProgram(L"sample-program.exe");
  for (const wchar_t* report : {static_cast<const wchar_t*>(nullptr),
                                L"C:\\velmora-no-folder\\r.txt"}) {
    SCOPED_TRACE(report == nullptr ? "no variable"
                                   : velmora::Printable(std::wstring(report)));
    SetEnvironmentVariableW(L"VELMORA_SAMPLE_REPORT", report);
    EXPECT_EQ(RunProgram(program, {L"x"}).exitCode, 1u);
  }
  SetEnvironmentVariableW(L"VELMORA_SAMPLE_REPORT", nullptr);
}

}  // namespace
