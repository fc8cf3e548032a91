// What the shell tests share: copies of sample-program at the paths they
// register, velmora-host.exe to register them on the real registry, and
// shell-launch.exe (32-bit) or shell-launch64.exe (64-bit) to start them by
// their App Paths names through ShellExecuteExW.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ProgramRun.h"

enum class Launcher { k32Bit, k64Bit };

// One shell-launch run: its exit code and output, and the report of the
// started program split into its parts.
struct ShellStart {
  ProgramRun run;
  std::string result;  // its first line, "ShellExecuteExW from a ..."
  std::string program;
  std::vector<std::string> arguments;
  std::string path;  // its PATH
};

// The folders of a PATH, split at ';'.
std::vector<std::string> PathFolders(const std::string& path);

class ShellFixture : public ::testing::Test {
 protected:
  // The sample program's copies in the prefix: pavex.exe in a plain folder
  // and in one whose name has a space and non-ASCII letters, kestrelix.exe in
  // a folder with a space.
  static const std::wstring kPavex;
  static const std::wstring kPavexElsewhere;
  static const std::wstring kKestrelix;

  static void SetUpTestSuite();
  // Each test starts and ends with neither name registered, per machine in
  // either view or per user.
  void SetUp() override;
  void TearDown() override;
  static void RemoveRegistrations();

  // No view, --view 32 and --view 64, as velmora-host takes them.
  static const std::vector<std::vector<std::wstring>> kViewOptions;
  static std::string ViewName(const std::vector<std::wstring>& options);

  // Runs velmora-host with arguments: success when it exits with 0, else its
  // exit code and standard error.
  static ::testing::AssertionResult Registered(
      const std::vector<std::wstring>& arguments);
  static ShellStart Start(Launcher launcher, const std::wstring& file,
                          const std::wstring& parameters);
};

// The folder of a registered path, as its "Path" value holds it.
std::wstring FolderOf(const std::wstring& path);

// That the launcher's shell started program with arguments.
void ExpectStarted(const ShellStart& start, Launcher launcher,
                   const std::wstring& program,
                   const std::vector<std::string>& arguments);
// That, and the program's folder (its registered "Path") on its PATH.
void ExpectRegisteredStart(const ShellStart& start, Launcher launcher,
                           const std::wstring& program,
                           const std::vector<std::string>& arguments);
// That the launcher's shell found no program for the name
// (ERROR_FILE_NOT_FOUND).
void ExpectNotFound(const ShellStart& start, Launcher launcher);
