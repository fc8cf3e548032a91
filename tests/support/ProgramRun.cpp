#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <thread>

#include "HostCallText.h"

namespace {

std::string ReadAll(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0) {
    text.append(buffer, got);
  }
  return text;
}

// Starts program with commandLine, as token's user when a token is given;
// inherit says whether the child gets this program's inheritable handles.
BOOL Start(const std::wstring& program, std::wstring& commandLine, HANDLE token,
           BOOL inherit, STARTUPINFOW& startup, PROCESS_INFORMATION& child) {
  return token != nullptr
             ? CreateProcessAsUserW(token, program.c_str(), commandLine.data(),
                                    nullptr, nullptr, inherit, 0, nullptr,
                                    nullptr, &startup, &child)
             : CreateProcessW(program.c_str(), commandLine.data(), nullptr,
                              nullptr, inherit, 0, nullptr, nullptr, &startup,
                              &child);
}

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
  PROCESS_INFORMATION child{};
  const BOOL started = Start(program, commandLine, token, TRUE, startup, child);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  ProgramRun run;
  if (!started) {
    ADD_FAILURE() << velmora::Printable(program) << " did not start, error "
                  << GetLastError();
  } else {
    // Both pipes are drained at once, so that neither can fill and stall the
    // child.
    std::thread errReader([&] { run.err = ReadAll(errRead); });
    run.out = ReadAll(outRead);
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

long RunCommandLine(const std::wstring& program, std::wstring commandLine,
                    const std::function<void(DWORD processId)>& afterEnd,
                    HANDLE token) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!Start(program, commandLine, token, FALSE, startup, process)) {
    ADD_FAILURE() << velmora::Printable(program) << " did not start, error "
                  << GetLastError();
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  // The open handle keeps the id from being given to another process.
  if (afterEnd) {
    afterEnd(process.dwProcessId);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<long>(exitCode);
}
