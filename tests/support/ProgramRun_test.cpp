// Runs that do not end within their bound, as a test meets them: an NSIS
// installer that shows a message box although it runs silently (built from
// message-box.nsi, in this program's working folder), started as the
// installer tests start installers (RunCommandLine), as the grandchild that
// cmd.exe starts, and by cmd.exe as a RunProgram whose output it holds. The
// test fails, once, naming the program and with the box's title, text and
// button; the installer and all that it runs are ended; and the test program
// starts nothing after it. Since that holds for the rest of the program,
// ctest runs each test on its own.
#include "ProgramRun.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FullPath.h"
#include "HostCallText.h"
#include "RunningProcesses.h"

namespace {

// The title and the lines of text of the box that message-box.nsi shows, and
// its one button.
const std::vector<std::string> kShown = {"\"velmora's stuck installer\"",
                                         "A message box that a silent install",
                                         "should not show.", "\"OK\""};

// The path of one of the system's programs.
std::wstring SystemProgram(const std::wstring& name) {
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  return std::wstring(system, length) + L"\\" + name;
}

// The ids of the running processes of the program named name.
std::vector<DWORD> RunningAs(std::wstring_view name) {
  std::vector<DWORD> processes;
  for (const PROCESSENTRY32W& process : RunningProcesses()) {
    if (_wcsicmp(process.szExeFile, name.data()) == 0) {
      processes.push_back(process.th32ProcessID);
    }
  }
  return processes;
}

// The failures that run reports, instead of this test's.
std::vector<std::string> FailuresOf(const std::function<void()>& run) {
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::
            INTERCEPT_ONLY_CURRENT_THREAD,
        &results);
    run();
  }
  std::vector<std::string> failures;
  for (int i = 0; i < results.size(); ++i) {
    failures.push_back(results.GetTestPartResult(i).message());
  }
  return failures;
}

// Expects that run, which starts program, fails once, naming program and
// showing the box, and leaves no installer running (one that it left is
// ended here, so that this test program can end); then that a run after it
// starts nothing: cmd.exe, which would make a folder, is not started.
void ExpectEndedAtBound(const std::function<void()>& run,
                        const std::wstring& program) {
  const std::vector<std::string> failures = FailuresOf(run);
  ASSERT_EQ(failures.size(), 1u);
  const std::string& failure = failures.front();
  EXPECT_NE(failure.find(velmora::Printable(program) + " did not end within"),
            std::string::npos)
      << failure;
  for (const std::string& shown : kShown) {
    EXPECT_NE(failure.find(shown), std::string::npos)
        << "no " << shown << " in:\n"
        << failure;
  }
  for (const DWORD left : RunningAs(L"message-box.exe")) {
    ADD_FAILURE() << "message-box.exe runs on, process " << left;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, left);
    TerminateProcess(process, 1);
    CloseHandle(process);
  }

  const std::wstring folder = L"C:\\velmora-program-run-started";
  RemoveDirectoryW(folder.c_str());
  const std::vector<std::string> later = FailuresOf([&] {
    RunProgram(SystemProgram(L"cmd.exe"), {L"/c", L"mkdir", folder});
  });
  ASSERT_EQ(later.size(), 1u);
  EXPECT_NE(later.front().find(" is not started"), std::string::npos)
      << later.front();
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ProgramRunTest, AnInstallerInAMessageBoxFailsWithItsText) {
  const std::wstring installer = FullPath(L"message-box.exe");
  long exitCode = 0;
  ExpectEndedAtBound(
      [&] {
        exitCode =
            RunCommandLine(installer, QuotedArgument(installer) + L" /S");
      },
      installer);
  EXPECT_EQ(exitCode, static_cast<long>(ERROR_TIMEOUT));
}

TEST(ProgramRunTest, AProgramWhoseChildIsInAMessageBoxFailsWithItsText) {
  const std::wstring cmd = SystemProgram(L"cmd.exe");
  const std::vector<DWORD> cmdBefore = RunningAs(L"cmd.exe");
  long exitCode = 0;
  ExpectEndedAtBound(
      [&] {
        exitCode = RunCommandLine(
            cmd, QuotedArgument(cmd) + L" /c " +
                     QuotedArgument(FullPath(L"message-box.exe")) + L" /S");
      },
      cmd);
  EXPECT_EQ(exitCode, static_cast<long>(ERROR_TIMEOUT));
  EXPECT_EQ(RunningAs(L"cmd.exe"), cmdBefore);
}

// The installer holds the output of cmd.exe, which runs it from a batch file,
// and RunProgram reads that output to its end: what cmd.exe wrote before is
// kept.
TEST(ProgramRunTest, AProgramThatHoldsItsOutputInAMessageBoxFailsWithItsText) {
  const std::wstring batch = FullPath(L"held-output.cmd");
  std::ofstream(batch.c_str(), std::ios::binary | std::ios::trunc)
      << "@echo started\r\n@message-box.exe /S\r\n";
  const std::wstring cmd = SystemProgram(L"cmd.exe");
  ProgramRun run;
  ExpectEndedAtBound([&] { run = RunProgram(cmd, {L"/c", batch}); }, cmd);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(Lines(run.out), std::vector<std::string>{"started"});
}

}  // namespace
