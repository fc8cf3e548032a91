// The full path of a file named relative to this program's working folder,
// for the test programs that run in the folder that holds what they test.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return std::wstring(full, length);
}
