#include "CallRecording.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "BesideThisProgram.h"
#include "ProgramRun.h"

CallRecording::CallRecording() {
  wchar_t folder[MAX_PATH];
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  EXPECT_NE(GetTempFileNameW(folder, L"vcl", 0, path), 0u)
      << "no call log in the temporary folder, error " << GetLastError();
  log = path;
  const std::wstring program = BesideThisProgram(L"");
  SetEnvironmentVariableW(L"VELMORA_CALL_LOG", log.c_str());
  SetEnvironmentVariableW(L"VELMORA_RECORDER_FOLDER",
                          program.substr(0, program.size() - 1).c_str());
}

CallRecording::~CallRecording() {
  SetEnvironmentVariableW(L"VELMORA_CALL_LOG", nullptr);
  SetEnvironmentVariableW(L"VELMORA_RECORDER_FOLDER", nullptr);
  DeleteFileW(log.c_str());
}

std::wstring CallRecording::Library() {
  return BesideThisProgram(L"recording-velmora.dll");
}

std::vector<std::string> CallRecording::Calls() const {
  const HANDLE file =
      CreateFileW(log.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "the call log cannot be read, error " << GetLastError();
    return {};
  }
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got != 0) {
    text.append(buffer, got);
  }
  CloseHandle(file);
  return Lines(text);
}

std::vector<std::string> CallRecording::CallsOf(
    const std::string& module) const {
  std::vector<std::string> calls;
  for (const std::string& line : Calls()) {
    if (line.size() > module.size() && line[module.size()] == ' ' &&
        _strnicmp(line.c_str(), module.c_str(), module.size()) == 0) {
      calls.push_back(line.substr(module.size() + 1));
    }
  }
  return calls;
}

void CallRecording::Clear() const {
  const HANDLE file =
      CreateFileW(log.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE)
      << "the call log cannot be emptied, error " << GetLastError();
  CloseHandle(file);
}
