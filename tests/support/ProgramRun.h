// A Windows program run as a child process, as its users run it: a command
// line, an exit code, and what it wrote to standard output and standard error
// (read through pipes). Its standard input is this program's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ProgramRun {
  DWORD exitCode = 0;
  std::vector<std::string> out;  // standard output, line by line, CR removed
  std::string err;               // standard error
};

// Runs program with arguments and waits for it; a program that cannot be
// started is a test failure (and an empty run).
ProgramRun RunProgram(const std::wstring& program,
                      const std::vector<std::wstring>& arguments);

// One argument as the child's command-line parser reads it back: quoted, with
// the backslashes before a quote (its own or the closing one) doubled.
std::wstring QuotedArgument(const std::wstring& argument);
