// The path of a file in the folder that holds the running test program, where
// the windows build puts velmora.dll and velmora-host.exe.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring BesideThisProgram(const std::wstring& fileName) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1) + fileName;
}
