#include "HostOptions.h"

#include <iterator>
#include <set>

#include "StandardStream.h"

namespace velmora {

const char kUsage[] =
    R"(Usage: velmora-host [OPTION...] [--] PATH...
       velmora-host --check [OPTION...] [--] [PATH...]
Registers each executable PATH under
HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths
through velmora.dll: it loads the library, hands it a host table whose entries
call the real registry functions, passes each PATH to ExtSet in turn, and
calls ExtShut before it unloads the library. With --check it writes nothing,
and says whether velmora's registrations are sound.

Options:
  --dll FILE      load velmora.dll from FILE (default: the one beside
                  velmora-host.exe)
  --view 32|64    open, create and remove keys in the 32-bit or the 64-bit
                  registry view (KEY_WOW64_32KEY, KEY_WOW64_64KEY); default:
                  this program's own view
  --per-user      register for the current user only, which needs no
                  elevation: the host table takes the library's
                  HKEY_LOCAL_MACHINE as HKEY_CURRENT_USER, so that the values
                  land under HKEY_CURRENT_USER\...\App Paths (with --check:
                  look under HKEY_CURRENT_USER only)
  --unregister    remove what registering each PATH wrote: the keys that a dry
                  run of PATH shows, each only while its default value is still
                  PATH, in any letter case, as Windows compares file names, or
                  while it holds nothing but Path, PATH's folder, as a
                  registration cut short leaves it (another product's
                  registration is left alone); a registry link is judged by
                  what it leads to and removed as the link alone
  --check         change nothing: read the keys that registering each PATH
                  writes (without PATH, those of every name velmora registers:
                  kestrelix.exe, pavex6.exe), as a dry run of the library
                  shows them, under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE,
                  in this program's view, or in both views where they are
                  different keys (--view: that view only), and say whether each
                  is sound: its default value a string (REG_SZ, REG_EXPAND_SZ,
                  expanded as the shell of the view expands it) naming a file
                  that exists at a full path, its Path that file's folder,
                  per user, hiding no machine-wide key that names another file,
                  and seen by both views' shells; each unsound key's line ends
                  with the command that mends it; and whether one of them
                  names PATH
  --trace         print each call that the library makes through the host
                  table, with the arguments it passed and the result, in order;
                  with --unregister, the library's calls go to the in-memory
                  probe and their lines begin with "probe: ", and the removal's
                  own registry calls follow in the same form
  --dry-run       hand the library an in-memory registry instead of the real
                  one, so that nothing is written, and print what it holds
                  afterwards, or that it holds nothing (not with --view,
                  --per-user, --unregister or --check)
  -h, /?, --help  print this text and exit
  --version       print the version and exit
  --              end the options: every argument after it is a PATH

Results, one line per PATH on standard output:
  registered: PATH
  refused: PATH: REASON       it holds neither name, or one in another case,
                              or it is one path with spaces given without
                              quotes, which the shell split into PATHs
  not written: PATH: ENTRY 'NAME' failed: SYSTEM MESSAGE (CODE)
                              one line for each failed call that left a value
                              unwritten, or for each value that the key does
                              not hold when read back
  not passed on: PATH: it is longer than 259 UTF-16 code units
With --unregister:
  unregistered: PATH
  not registered: PATH: there is no KEY
  left alone: PATH: KEY registers 'OTHER' instead
  left alone: PATH: KEY is a registry link to 'TARGET', which ...
  not removed: PATH: CALL 'KEY' failed: SYSTEM MESSAGE (CODE)
With --check, one line for each key in each root (and view) looked at, then
one for each PATH:
  not registered: KEY
  sound: KEY names 'FILE'
  unsound: KEY names 'FILE': WHAT IS WRONG; WHAT IS WRONG; mend: COMMAND
  not read: KEY: CALL 'KEY' failed: SYSTEM MESSAGE (CODE)
  registered: PATH            one of its keys names PATH, in any letter case,
                              and every key is sound or not there
  not soundly registered: PATH: ...   one names it, but a key is unsound
  not registered: PATH: none of its keys names it; mend: COMMAND
Errors and warnings go to standard error: a registered PATH that is no Windows
path, is not a full path (C:\... or \\server\share\...) or has no file at it
draws a warning (the shell starts a program only from a full path to its
file), and a call refused with ERROR_ACCESS_DENIED ends the run with advice:
under HKEY_LOCAL_MACHINE in a process that is not elevated, to run elevated or
to use --per-user; otherwise, that the key's own permissions refused it (with
--check, which reads only, to run elevated or give read access to the key).
Text is UTF-8 (wide characters on a console), paths exactly as given; the
--trace lines show a code unit outside printable ASCII as \x{hex}, and a
backslash followed by x{ as \x{5c}, so that every other backslash is one and
each text reads back exactly.

Exit codes:
  0  every PATH was registered (with --unregister: no registration of any
     PATH is left; another product's is left alone; with --check: every key
     is sound or not there, and one names each PATH), or -h, /?, --help,
     --version
  1  usage error: an unknown or repeated option, a missing or bad value, no
     PATH (but with --check); nothing is loaded or written
  2  velmora.dll could not be loaded
  3  velmora.dll lacks ExtInit, ExtSet or ExtShut, or refused the host table
  4  velmora.dll refused a PATH: it contains neither "kestrelix.exe" nor
     "pavex.exe" (case-sensitive); or a PATH with spaces was given without
     quotes
  5  a PATH is longer than 259 UTF-16 code units; it is not passed to ExtSet
  6  the registry refused a call: a PATH's values were not all written (with
     --unregister: a key was not removed; with --check: a key was not read)
  7  with --check: a key is unsound, or a PATH is not soundly registered
Every PATH is tried; when several fail, the highest code is returned. A
usage error is found before anything is tried.
)";

const char kVersion[] = "velmora-host " VELMORA_VERSION;

namespace {

bool IsOption(const std::wstring& argument) {
  return argument.starts_with(L"-") || argument == L"/?";
}

}  // namespace

std::optional<HostOptions> ParseHostOptions(
    const std::vector<std::wstring>& arguments, std::string& error) {
  HostOptions options;
  std::set<std::wstring> given;
  bool optionsEnded = false;
  for (auto argument = arguments.begin(); argument != arguments.end();
       ++argument) {
    const std::wstring& text = *argument;
    if (optionsEnded || !IsOption(text)) {
      options.paths.push_back(text);
      continue;
    }
    if (text == L"-h" || text == L"/?" || text == L"--help") {
      options.help = true;
      return options;
    }
    if (text == L"--version") {
      options.version = true;
      return options;
    }
    if (!given.insert(text).second) {
      error = Utf8(text) + " is given twice";
      return std::nullopt;
    }
    if (text == L"--") {
      optionsEnded = true;
    } else if (text == L"--per-user") {
      options.perUser = true;
    } else if (text == L"--unregister") {
      options.unregister = true;
    } else if (text == L"--check") {
      options.check = true;
    } else if (text == L"--trace") {
      options.trace = true;
    } else if (text == L"--dry-run") {
      options.dryRun = true;
    } else if (text == L"--dll" || text == L"--view") {
      // An empty value is as missing as none: it names no file and no view.
      if (std::next(argument) == arguments.end() ||
          std::next(argument)->empty()) {
        error = Utf8(text) + " needs a value";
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
    } else {
      error = "unknown option " + Utf8(text) +
              "; a PATH that begins with - goes after --";
      return std::nullopt;
    }
  }
  if (options.dryRun && (options.view != 0 || options.perUser)) {
    error = std::string(options.perUser ? "--per-user" : "--view") +
            " selects where the real registry is written; --dry-run uses none";
    return std::nullopt;
  }
  if (options.dryRun && options.unregister) {
    error = "--unregister removes from the real registry; --dry-run uses none";
    return std::nullopt;
  }
  if (options.dryRun && options.check) {
    error = "--check reads the real registry; --dry-run uses none";
    return std::nullopt;
  }
  if (options.check && options.unregister) {
    error = "--check changes nothing and --unregister removes: give one";
    return std::nullopt;
  }
  if (options.paths.empty() && !options.check) {
    error = "no PATH given";
    return std::nullopt;
  }
  return options;
}

}  // namespace velmora
