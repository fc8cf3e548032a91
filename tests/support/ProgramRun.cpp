#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <future>
#include <iterator>

#include "HostCallText.h"
#include "StandardStream.h"

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Set once a run has been ended at its bound.
bool endedAtBound = false;

// The milliseconds left until deadline, none once it has passed.
DWORD Remaining(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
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

// The ids of the processes in job.
std::vector<DWORD> ProcessesOf(HANDLE job) {
  // The list's two counts, then room for 1024 ids, each a ULONG_PTR.
  constexpr std::size_t kIdsAt =
      offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList) /
      sizeof(ULONG_PTR);
  std::vector<ULONG_PTR> buffer(kIdsAt + 1024);
  if (!QueryInformationJobObject(
          job, JobObjectBasicProcessIdList, buffer.data(),
          static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR)), nullptr)) {
    return {};
  }
  JOBOBJECT_BASIC_PROCESS_ID_LIST counts;
  std::memcpy(&counts, buffer.data(),
              offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList));
  std::vector<DWORD> processes;
  for (DWORD i = 0; i < counts.NumberOfProcessIdsInList; ++i) {
    processes.push_back(static_cast<DWORD>(buffer[kIdsAt + i]));
  }
  return processes;
}

// A window's text (a top-level window's title, a control's text), read with
// a bound of its own, since its process may hang; none when it has none.
std::wstring WindowText(HWND window) {
  wchar_t text[4096];
  DWORD_PTR copied = 0;
  if (SendMessageTimeoutW(window, WM_GETTEXT, std::size(text),
                          reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &copied) == 0) {
    return {};
  }
  return {text, std::min<std::size_t>(copied, std::size(text))};
}

// The visible windows of some processes, as text: each top-level window's
// title on a line of its own, quoted, and under it each of its controls'
// texts that is not empty.
struct WindowsShown {
  std::vector<DWORD> processes;
  std::string text;

  // Adds text, quoted, on a new line after indent; each line after its
  // first is indented alike.
  void Add(const std::wstring& shown, const std::string& indent) {
    std::string lines = velmora::Utf8(shown);
    for (std::size_t at = lines.find("\r\n"); at != std::string::npos;
         at = lines.find("\r\n", at)) {
      lines.replace(at, 2, "\n" + indent + " ");
    }
    text += "\n" + indent + "\"" + lines + "\"";
  }
};

BOOL CALLBACK AddControl(HWND control, LPARAM shown) {
  if (IsWindowVisible(control)) {
    const std::wstring text = WindowText(control);
    if (!text.empty()) {
      reinterpret_cast<WindowsShown*>(shown)->Add(text, "    ");
    }
  }
  return TRUE;
}

BOOL CALLBACK AddWindow(HWND window, LPARAM shown) {
  WindowsShown& windows = *reinterpret_cast<WindowsShown*>(shown);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (IsWindowVisible(window) &&
      std::ranges::find(windows.processes, process) !=
          windows.processes.end()) {
    windows.Add(WindowText(window), "  ");
    EnumChildWindows(window, AddControl, shown);
  }
  return TRUE;
}

// The failure of a run that is not started, since an earlier one was ended
// at its bound.
void NotStarted(const std::wstring& program) {
  ADD_FAILURE() << velmora::Printable(program)
                << " is not started: an earlier program of this test program "
                   "did not end within its bound, and what held it would "
                   "hold this one as long";
}

// A program started in a job object of its own (suspended until it is in
// the job, so that every process it starts is in the job too), as token's
// user when a token is given; inherit says whether it gets this program's
// inheritable handles. A program that does not start is a test failure.
class ChildTree {
 public:
  ChildTree(const std::wstring& program, std::wstring commandLine, HANDLE token,
            BOOL inherit, STARTUPINFOW& startup)
      : program_(program), job_(CreateJobObjectW(nullptr, nullptr)) {
    const DWORD flags = CREATE_SUSPENDED;
    const BOOL started =
        token != nullptr
            ? CreateProcessAsUserW(token, program.c_str(), commandLine.data(),
                                   nullptr, nullptr, inherit, flags, nullptr,
                                   nullptr, &startup, &child_)
            : CreateProcessW(program.c_str(), commandLine.data(), nullptr,
                             nullptr, inherit, flags, nullptr, nullptr,
                             &startup, &child_);
    if (!started) {
      ADD_FAILURE() << velmora::Printable(program) << " did not start, error "
                    << GetLastError();
      child_ = {};
      return;
    }
    EXPECT_TRUE(AssignProcessToJobObject(job_, child_.hProcess))
        << velmora::Printable(program) << " is in no job of its own, error "
        << GetLastError();
    ResumeThread(child_.hThread);
  }

  ChildTree(const ChildTree&) = delete;
  ChildTree& operator=(const ChildTree&) = delete;

  ~ChildTree() {
    if (started()) {
      CloseHandle(child_.hThread);
      CloseHandle(child_.hProcess);
    }
    CloseHandle(job_);
  }

  bool started() const { return child_.hProcess != nullptr; }
  HANDLE process() const { return child_.hProcess; }
  DWORD processId() const { return child_.dwProcessId; }

  // The program's exit code.
  DWORD ExitCode() const {
    DWORD exitCode = 0;
    GetExitCodeProcess(child_.hProcess, &exitCode);
    return exitCode;
  }

  // Fails the test with the windows that the job's processes show, then
  // ends them all and waits for the program to have ended.
  void EndAtBound() {
    WindowsShown windows{ProcessesOf(job_), {}};
    EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&windows));
    TerminateJobObject(job_, ERROR_TIMEOUT);
    WaitForSingleObject(child_.hProcess, kProgramBound);
    endedAtBound = true;
    GTEST_FLAG_SET(fail_fast, true);
    ADD_FAILURE() << velmora::Printable(program_) << " did not end within "
                  << kProgramBound / 1000
                  << " s: its process tree is ended, and this test program "
                     "starts no other program and runs no other test. "
                  << (windows.text.empty() ? "It showed no window."
                                           : "Its windows:" + windows.text);
  }

 private:
  std::wstring program_;
  HANDLE job_;
  PROCESS_INFORMATION child_{};
};

}  // namespace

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

std::wstring QuotedArgument(const std::wstring& argument) {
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

ProgramRun RunProgram(const std::wstring& program,
                      const std::vector<std::wstring>& arguments,
                      HANDLE token) {
  if (endedAtBound) {
    NotStarted(program);
    return {};
  }
  std::wstring commandLine = QuotedArgument(program);
  for (const std::wstring& argument : arguments) {
    commandLine += L" " + QuotedArgument(argument);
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
  ProgramRun run;
  {
    ChildTree child(program, commandLine, token, TRUE, startup);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (child.started()) {
      // Both pipes are drained at once, so that neither can fill and stall
      // the child. They close when every process that holds them has ended,
      // at the latest when the tree is ended.
      const Deadline deadline = std::chrono::steady_clock::now() +
                                std::chrono::milliseconds(kProgramBound);
      std::future<std::string> out =
          std::async(std::launch::async, ReadAll, outRead);
      std::future<std::string> err =
          std::async(std::launch::async, ReadAll, errRead);
      const bool ended =
          WaitForSingleObject(child.process(), Remaining(deadline)) ==
              WAIT_OBJECT_0 &&
          out.wait_until(deadline) == std::future_status::ready &&
          err.wait_until(deadline) == std::future_status::ready;
      if (!ended) {
        child.EndAtBound();
      }
      run.out = out.get();
      run.err = err.get();
      run.exitCode = child.ExitCode();
    }
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return run;
}

long RunCommandLine(
    const std::wstring& program, std::wstring commandLine,
    const std::function<std::vector<HANDLE>(DWORD processId)>& alsoWaitFor,
    HANDLE token) {
  if (endedAtBound) {
    NotStarted(program);
    return -1;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ChildTree child(program, std::move(commandLine), token, FALSE, startup);
  if (!child.started()) {
    return -1;
  }
  const Deadline deadline = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(kProgramBound);
  bool ended = WaitForSingleObject(child.process(), Remaining(deadline)) ==
               WAIT_OBJECT_0;
  // The open handle keeps the id from being given to another process.
  std::vector<HANDLE> others;
  if (ended && alsoWaitFor) {
    others = alsoWaitFor(child.processId());
  }
  if (ended && !others.empty()) {
    ended = WaitForMultipleObjects(static_cast<DWORD>(others.size()),
                                   others.data(), TRUE, Remaining(deadline)) <
            WAIT_OBJECT_0 + others.size();
  }
  if (!ended) {
    child.EndAtBound();
  }
  for (HANDLE other : others) {
    CloseHandle(other);
  }
  return static_cast<long>(child.ExitCode());
}
