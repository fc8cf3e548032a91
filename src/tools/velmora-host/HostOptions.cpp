#include "HostOptions.h"

#include <iterator>

#include "HostCallText.h"

namespace velmora {

const char kUsage[] =
    R"(Usage: velmora-host [OPTION...] PATH...
Registers each executable PATH under
HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths
through velmora.dll: it loads the library, hands it a host table whose entries
call the real registry functions, passes each PATH to ExtSet in turn, and
calls ExtShut before it unloads the library.

Options:
  --dll FILE     load velmora.dll from FILE (default: the one beside
                 velmora-host.exe)
  --view 32|64   open and create keys in the 32-bit or the 64-bit registry
                 view (KEY_WOW64_32KEY, KEY_WOW64_64KEY); default: this
                 program's own view
  --trace        print each call that the library makes through the host
                 table, with the arguments it passed and the result, in order
  --dry-run      hand the library an in-memory registry instead of the real
                 one, so that nothing is written, and print what it holds
                 afterwards; with --trace, print its log of calls
  --help         print this text and exit

Each PATH gets one line on standard output, "registered: PATH" or
"refused: PATH"; errors go to standard error. Text outside printable ASCII is
shown as \x{hex}, one escape per UTF-16 code unit.

Exit codes:
  0  every PATH was registered (or --help)
  1  usage error: an unknown option, a missing or bad value, no PATH
  2  velmora.dll could not be loaded
  3  velmora.dll lacks ExtInit, ExtSet or ExtShut, or refused the host table
  4  velmora.dll refused a PATH: it contains neither "kestrelix.exe" nor
     "pavex.exe" (case-sensitive)
  5  a PATH is longer than 259 UTF-16 code units; it is not passed to ExtSet
Every PATH is tried; when several fail, the highest code is returned.
)";

std::optional<HostOptions> ParseHostOptions(
    const std::vector<std::wstring>& arguments, std::string& error) {
  HostOptions options;
  for (auto argument = arguments.begin(); argument != arguments.end();
       ++argument) {
    const std::wstring& text = *argument;
    if (text == L"--help") {
      options.help = true;
      return options;
    }
    if (text == L"--trace") {
      options.trace = true;
    } else if (text == L"--dry-run") {
      options.dryRun = true;
    } else if (text == L"--dll" || text == L"--view") {
      if (std::next(argument) == arguments.end()) {
        error = Printable(text) + " needs a value";
        return std::nullopt;
      }
      const std::wstring& value = *++argument;
      if (text == L"--dll") {
        options.dllPath = value;
      } else if (value == L"32") {
        options.view = KEY_WOW64_32KEY;
      } else if (value == L"64") {
        options.view = KEY_WOW64_64KEY;
      } else {
        error = "--view takes 32 or 64";
        return std::nullopt;
      }
    } else if (text.starts_with(L"--")) {
      error = "unknown option " + Printable(text);
      return std::nullopt;
    } else {
      options.paths.push_back(text);
    }
  }
  if (options.dryRun && options.view != 0) {
    error = "--view selects a view of the real registry; --dry-run uses none";
    return std::nullopt;
  }
  if (options.paths.empty()) {
    error = "no PATH given";
    return std::nullopt;
  }
  return options;
}

}  // namespace velmora
