// A Windows program run as a child process, as its users run it: a command
// line, an exit code, and what it wrote to standard output and standard error
// (read through pipes). Its standard input is this program's.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct ProgramRun {
  DWORD exitCode = 0;
  std::string out;  // standard output, as written
  std::string err;  // standard error, as written
};

// Runs program with arguments and waits for it; a program that cannot be
// started is a test failure (and an empty run). With a token, the child runs
// with it as its primary token (CreateProcessAsUserW), as the token's user
// and elevation; without, as this program runs.
ProgramRun RunProgram(const std::wstring& program,
                      const std::vector<std::wstring>& arguments,
                      HANDLE token = nullptr);

// The lines of text, each ended by LF, a CR before it removed.
std::vector<std::string> Lines(const std::string& text);

// Runs program with commandLine exactly as given (the program's own quoted
// path first, as Windows passes it) and waits for it; the child gets no
// handle of this program's. Once it has ended, calls afterEnd, when given,
// with the child's process id, which names no other process until
// RunCommandLine returns. Its exit code; a program that cannot be started is
// a test failure (and -1, without afterEnd). For programs that read their
// command line as they please, as NSIS installers do. With a token, the
// child runs with it, as RunProgram runs one.
long RunCommandLine(const std::wstring& program, std::wstring commandLine,
                    const std::function<void(DWORD processId)>& afterEnd = {},
                    HANDLE token = nullptr);

// One argument as the child's command-line parser reads it back: quoted, with
// the backslashes before a quote (its own or the closing one) doubled.
std::wstring QuotedArgument(const std::wstring& argument);
