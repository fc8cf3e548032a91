#include "OwnProcess.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ProgramRun.h"

bool InAProcessOfItsOwn() {
  const ::testing::TestInfo& test =
      *::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name =
      std::string(test.test_suite_name()) + "." + test.name();
  if (GTEST_FLAG_GET(filter) == name) {
    return true;
  }
  wchar_t program[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  const ProgramRun run =
      RunProgram(std::wstring(program, length),
                 {L"--gtest_filter=" + std::wstring(name.begin(), name.end())});
  if (run.exitCode != 0 ||
      run.out.find("[       OK ] " + name) == std::string::npos) {
    ADD_FAILURE() << name << " in a process of its own, exit code "
                  << run.exitCode << ":\n"
                  << run.out << run.err;
  }
  return false;
}
