/*
 * Runs msiexec on a package with a log of its own, then picks the custom actions' lines out of
 * that log, so callers can check more than the exit code.
 */
#include "MsiexecRun.h"

#include <fstream>
#include <iterator>

#include "FullPath.h"
#include "ProgramRun.h"

std::vector<std::string> VelmoraLines(const std::wstring& log) {
  std::ifstream file(log.c_str(), std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), {}};
  // After the FF FE mark, the low byte of each two-byte unit is kept: 56 00 becomes "V". That is
  // enough to match the ASCII prefixes below.
  if (text.size() >= 2 && text[0] == '\xFF' && text[1] == '\xFE') {
    std::string narrow;
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
      narrow += text[i];
    }
    text = narrow;
  }
  std::vector<std::string> lines;
  for (const std::string& line : Lines(text)) {
    for (const char* entry : {"VelmoraRegister: ", "VelmoraRegisterRollback: ",
                              "VelmoraUnregister: "}) {
      // The colon and space keep "VelmoraRegister: " from also matching a
      // "VelmoraRegisterRollback: " line, so no line is added twice.
      if (line.rfind(entry, 0) == 0) {
        lines.push_back(line);
      }
    }
  }
  return lines;
}

MsiexecRun RunMsiexec(const std::wstring& msiexec, const std::wstring& option,
                      const std::wstring& package, const std::wstring& what,
                      const std::wstring& arguments) {
  const std::wstring full = FullPath(package);
  const std::wstring log =
      full.substr(0, full.rfind(L'.')) + L"-" + what + L".log";
  // If msiexec writes no log, an earlier run's lines must not be returned as this one's.
  DeleteFileW(log.c_str());
  std::wstring commandLine = QuotedArgument(msiexec) + L" " + option + L" " +
                             QuotedArgument(full) + L" /qn /l*v " +
                             QuotedArgument(log);
  // Appended unquoted, so several properties can be passed; callers quote values containing
  // spaces.
  if (!arguments.empty()) {
    commandLine += L" " + arguments;
  }
  const long exitCode = RunCommandLine(msiexec, commandLine);
  return {static_cast<DWORD>(exitCode), VelmoraLines(log)};
}

std::wstring SystemMsiexec() {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  return std::wstring(system) + L"\\msiexec.exe";
}

std::wstring NativeMsiexec64() {
  wchar_t windows[MAX_PATH];
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\Sysnative\\msiexec.exe";
}
