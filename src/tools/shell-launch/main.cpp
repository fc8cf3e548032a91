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
//   ShellExecuteExW from a 64-bit process: not started, error 2: ...
//
// Exit codes: 0 started, 1 usage error, 2 not started.
#include <windows.h>
// shellapi.h needs the types that windows.h declares.
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message(text != nullptr ? text : "", length);
  LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message;
}

std::wstring FreshTemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t file[MAX_PATH];
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 ||
      GetTempFileNameW(folder, L"vsr", 0, file) == 0) {
    return {};
  }
  return file;
}

void PrintFile(const std::wstring& path) {
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) {
    return;
  }
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) != 0) {
    std::fwrite(buffer, 1, got, stdout);
  }
  std::fclose(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: shell-launch FILE [PARAMETERS]\n", stderr);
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

  std::printf("ShellExecuteExW from a %u-bit process: ",
              static_cast<unsigned>(sizeof(void*) * 8));
  int code = 0;
  if (!started) {
    std::printf("not started, error %lu: %s\n", error,
                SystemMessage(error).c_str());
    code = 2;
  } else if (start.hProcess == nullptr) {
    std::puts("started, no process to wait for");
  } else {
    WaitForSingleObject(start.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(start.hProcess, &exitCode);
    CloseHandle(start.hProcess);
    std::printf("started, exit code %lu\n", exitCode);
    std::fflush(stdout);
    PrintFile(report);
  }
  if (!report.empty()) {
    DeleteFileW(report.c_str());
  }
  return code;
}
