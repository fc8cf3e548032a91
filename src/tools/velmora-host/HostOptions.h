// The reference host's command line: its options, its paths, its usage text
// and the exit codes that it documents there.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {

enum ExitCode : int {
  kAllRegistered = 0,
  kUsageError = 1,
  kDllNotLoaded = 2,
  kExportMissing = 3,
  kPathRefused = 4,
  kPathTooLong = 5,
  kNotWritten = 6,
  kNotSound = 7,
};

struct HostOptions {
  // None: velmora.dll beside velmora-host.exe. Never empty.
  std::optional<std::wstring> dllPath;
  REGSAM view = 0;  // KEY_WOW64_32KEY, KEY_WOW64_64KEY or none
  bool perUser = false;
  bool unregister = false;
  bool check = false;
  bool trace = false;
  bool dryRun = false;
  bool help = false;
  bool version = false;
  std::vector<std::wstring> paths;
};

// The options and paths of arguments (the program name left out), or nullopt
// with a one-line reason in error (UTF-8). Options come before "--", in any
// order, each at most once; every other argument is a PATH, of which there is
// at least one but with --check. With -h, /?, --help or --version, nothing
// after it is looked at.
std::optional<HostOptions> ParseHostOptions(
    const std::vector<std::wstring>& arguments, std::string& error);

// What --help prints, and what --version prints.
extern const char kUsage[];
extern const char kVersion[];

}  // namespace velmora
