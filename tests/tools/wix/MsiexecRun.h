// One silent msiexec run as the package tests make it, and what velmora-msi.dll
// wrote to its verbose log.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One msiexec run: its exit code and the lines that velmora-msi.dll's entries
// wrote to its log ("VelmoraRegister: ..." and the like), in order.
struct MsiexecRun {
  DWORD exitCode;
  std::vector<std::string> velmoraLines;
};

// The log's lines that an entry of velmora-msi.dll wrote. Wine's msiexec
// writes the log in the ANSI code page; Windows' may write UTF-16.
std::vector<std::string> VelmoraLines(const std::wstring& log);

// MSIEXEC OPTION PACKAGE /qn /l*v LOG [ARGUMENTS], LOG beside PACKAGE and
// named after it and what ("version1-install.log"), made anew.
MsiexecRun RunMsiexec(const std::wstring& msiexec, const std::wstring& option,
                      const std::wstring& package, const std::wstring& what,
                      const std::wstring& arguments = L"");

// msiexec.exe of this program's own system folder, and the 64-bit one, which
// a 32-bit program on 64-bit Windows finds in the Sysnative folder.
std::wstring SystemMsiexec();
std::wstring NativeMsiexec64();
