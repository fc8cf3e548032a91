// A Windows program run as a child process, as its users run it: a command
// line, an exit code, and what it wrote to standard output and standard error
// (read through pipes). Its standard input is this program's.
//
// No run waits without a bound. Each program is started in a job object of
// its own, so that whatever it starts is in that job too, and a run has
// kProgramBound to end in: the program and what the run waits for besides it
// (the end of its output, the processes that a RunCommandLine caller names).
// When the bound passes first, the test fails, naming the program and
// showing each window that a process of its job shows (its title, and the
// text of each control in it: a message box's text and buttons), and every
// process of the job is ended, with the exit code ERROR_TIMEOUT. What held
// that program (a full disk, a dialog that a silent install shows) would hold
// the ones after it as long: from then on every run fails at once without
// starting its program, and GoogleTest runs no further test (fail_fast).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// How long a run may take, in milliseconds: six times the longest that one of
// the tests' programs takes on a loaded machine (3.4 s, an NSIS installer
// with its details shown), and short enough that a test whose program is held
// fails within a minute, ctest's rerun of it included.
inline constexpr DWORD kProgramBound = 20000;

struct ProgramRun {
  DWORD exitCode = 0;
  std::string out;  // standard output, as written
  std::string err;  // standard error, as written
};

// Runs program with arguments and waits for it and for the end of its output;
// a program that cannot be started is a test failure (and an empty run). With
// a token, the child runs with it as its primary token
// (CreateProcessAsUserW), as the token's user and elevation; without, as
// this program runs.
ProgramRun RunProgram(const std::wstring& program,
                      const std::vector<std::wstring>& arguments,
                      HANDLE token = nullptr);

// The lines of text, each ended by LF, a CR before it removed.
std::vector<std::string> Lines(const std::string& text);

// Runs program with commandLine exactly as given (the program's own quoted
// path first, as Windows passes it) and waits for it; the child gets no
// handle of this program's. Once it has ended, calls alsoWaitFor, when
// given, with the child's process id, which names no other process until
// RunCommandLine returns: the processes whose handles (with SYNCHRONIZE
// access) it returns are waited for too, within the same bound, and closed.
// The program's exit code; a program that cannot be started is a test
// failure (and -1). For programs that read their command line as they
// please, as NSIS installers do. With a token, the child runs with it, as
// RunProgram runs one.
long RunCommandLine(
    const std::wstring& program, std::wstring commandLine,
    const std::function<std::vector<HANDLE>(DWORD processId)>& alsoWaitFor = {},
    HANDLE token = nullptr);

// One argument as the child's command-line parser reads it back: quoted, with
// the backslashes before a quote (its own or the closing one) doubled.
std::wstring QuotedArgument(const std::wstring& argument);
