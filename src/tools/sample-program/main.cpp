// sample-program: writes, as UTF-8 text, one line for the full path of its own
// executable, one for each argument it was given, and one for its PATH:
//
//   program: C:\Program Files\Pavex\pavex.exe
//   argument: first
//   argument: two words
//   PATH: C:\Program Files\Pavex;C:\windows\system32;...
//
// to the file that the environment variable VELMORA_SAMPLE_REPORT names
// (replacing what it held). Exits with 0 when the report was written, 1 when
// the variable is not set or the file cannot be written.
#include <windows.h>

#include <cstdio>
#include <string>

#include "StandardStream.h"
#include "ThisProgram.h"

namespace {

std::wstring EnvironmentVariable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring reportPath = EnvironmentVariable(L"VELMORA_SAMPLE_REPORT");
  if (reportPath.empty()) {
    return 1;
  }
  std::wstring report = L"program: " + velmora::ThisProgram() + L"\n";
  for (int i = 1; i < argc; ++i) {
    report += L"argument: " + std::wstring(argv[i]) + L"\n";
  }
  report += L"PATH: " + EnvironmentVariable(L"PATH") + L"\n";

  const std::string bytes = velmora::Utf8(report);
  std::FILE* file = _wfopen(reportPath.c_str(), L"wb");
  if (file == nullptr) {
    return 1;
  }
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}
