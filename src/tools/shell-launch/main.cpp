// shell-launch: starts FILE through the shell, as a person or another program
// does by name, and shows what happened:
//
//   shell-launch FILE [PARAMETERS]
//
// ShellExecuteExW opens FILE with PARAMETERS as its one parameter string. The
// started program is waited for; the environment variable
// VELMORA_SAMPLE_REPORT names a fresh temporary file for it, and whatever the
// program wrote there (sample-program writes its path, its arguments and its
// PATH) is printed after the result line:
//
//   ShellExecuteExW from a 32-bit process: started, exit code 0
//   program: C:\Program Files\Pavex\pavex.exe
//   ...
//
// or, when the shell started nothing:
//
//   ShellExecuteExW from a 64-bit process: not started: File not found. (2)
//
// Exit codes: 0 started, 1 usage error, 2 not started.
#include <windows.h>
// shellapi.h needs the types that windows.h declares.
#include <shellapi.h>

#include <fstream>
#include <iterator>
#include <string>

#include "StandardStream.h"
#include "SystemMessage.h"

namespace {

std::wstring FreshTemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t file[MAX_PATH];
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 ||
      GetTempFileNameW(folder, L"vsr", 0, file) == 0) {
    return {};
  }
  return file;
}

std::string FileText(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    velmora::StandardStream(STD_ERROR_HANDLE)
        .WriteLine("usage: shell-launch FILE [PARAMETERS]");
    return 1;
  }
  // COM stays uninitialised: opening a program needs no shell extension, and
  // under Wine an apartment's hidden window would start the desktop process
  // from here, which would keep this program's standard handles (and so a
  // pipe that reads its output) open after it ended.
  const std::wstring report = FreshTemporaryFile();
  SetEnvironmentVariableW(L"VELMORA_SAMPLE_REPORT", report.c_str());

  SHELLEXECUTEINFOW start{};
  start.cbSize = sizeof start;
  start.fMask =
      SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  start.lpFile = argv[1];
  start.lpParameters = argc == 3 ? argv[2] : nullptr;
  start.nShow = SW_SHOWNORMAL;
  const BOOL started = ShellExecuteExW(&start);
  const DWORD error = GetLastError();

  const velmora::StandardStream out(STD_OUTPUT_HANDLE);
  const std::string result = "ShellExecuteExW from a " +
                             std::to_string(sizeof(void*) * 8) +
                             "-bit process: ";
  int code = 0;
  if (!started) {
    out.WriteLine(result + "not started: " + velmora::SystemMessage(error));
    code = 2;
  } else if (start.hProcess == nullptr) {
    out.WriteLine(result + "started, no process to wait for");
  } else {
    WaitForSingleObject(start.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(start.hProcess, &exitCode);
    CloseHandle(start.hProcess);
    out.WriteLine(result + "started, exit code " + std::to_string(exitCode));
    out.Write(FileText(report));
  }
  if (!report.empty()) {
    DeleteFileW(report.c_str());
  }
  return code;
}
