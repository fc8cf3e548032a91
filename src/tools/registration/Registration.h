// Registering one executable path through velmora, and removing that
// registration again, with the real registry: what every installer
// integration and velmora-host share. A registration runs the library's
// ExtSet with a table that forwards to advapi32 (machine-wide, or per user
// under HKEY_CURRENT_USER), then reads back what the key holds; a removal
// learns the key from the library's own plan and deletes it only while its
// default value is still the path. Each tells the shell once, after the
// change, and says what happened in lines for a person.
#pragma once

#include <velmora.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AccessAdvice.h"
#include "ForwardingTable.h"

namespace velmora {

// ExtSet takes a path of at most this many UTF-16 code units, its NUL not
// counted (MAX_PATH with the NUL).
constexpr std::size_t kLongestPath = MAX_PATH - 1;

// The library's three exports: those of a loaded velmora.dll, or
// LinkedLibrary().
struct LibraryExports {
  ExtInitFunction init;
  ExtSetFunction set;
  ExtShutFunction shut;
};

// The library's units linked into this program: the same ExtInit, ExtSet and
// ExtShut that velmora.dll exports.
LibraryExports LinkedLibrary();

struct RegistrationSettings {
  LibraryExports library = LinkedLibrary();
  // Where the table's calls go: RealRegistry(), or RecordingHost::Table() for
  // a dry run in memory (the read-back then reads memory too).
  HostRegistryTable registry = RealRegistry();
  bool perUser = false;  // the library's HKEY_LOCAL_MACHINE taken as HKCU
  REGSAM view = 0;       // KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0
  // Every table call and every call of a removal written to standard output
  // (ForwardingTable.h, KeyRemoval.h).
  bool trace = false;
  // The words of the access advice: the program's name and its per-user form.
  AdviceWords words;
};

struct Outcome {
  enum class Result {
    Registered,     // the key holds the path
    NotWritten,     // accepted, but the registry did not take every value
    Refused,        // the library refused the path: it wrote nothing
    TooLong,        // over kLongestPath: not passed to the library at all
    TableRefused,   // ExtInit answered 0
    Unregistered,   // the key was removed
    NotRegistered,  // there was no key to remove
    LeftAlone,      // the key registers something else: it stays
    NotRemoved,     // the registry refused a call of the removal
  };
  Result result = Result::Registered;
  // What happened, for a person, in UTF-8; each begins with the outcome's
  // word ("registered: PATH", "not written: PATH: ...", "refused: PATH: ...",
  // "unregistered: PATH", "left alone: PATH: KEY ..."). Usually one line; a
  // value not written for several reasons gets one line for each.
  std::vector<std::string> lines;
  // The keys whose calls the registry refused with ERROR_ACCESS_DENIED, by
  // name, each once; denied is true also when none of them names a key.
  bool denied = false;
  std::vector<std::string> deniedKeys;

  bool Succeeded() const {
    return result == Result::Registered || result == Result::Unregistered ||
           result == Result::NotRegistered || result == Result::LeftAlone;
  }
};

// Registers path through settings.library: ExtInit with a forwarding table,
// ExtSet, ExtShut. Registered only when every call that writes a value
// succeeded and every value that the library's plan names (the default
// value, and Path) then reads back as written: a key that another
// registration of the same name wrote in between is not written. Throws
// std::bad_alloc when memory runs out (values may have been written by then),
// as every call here does; so with LinkedLibrary() a path that the library
// refuses for no reason of the path's own (ExtSet's 0 when memory ran out)
// throws too, and Refused means what RefusalReason says.
Outcome Register(const RegistrationSettings& settings,
                 const std::wstring& path);

// The keys, relative to HKEY_LOCAL_MACHINE, that the library writes for path,
// as its own plan names them, with no registry or shell call; nullopt when
// the library refuses path. Throws std::bad_alloc when memory runs out.
std::optional<std::vector<std::wstring>> PlannedKeys(const std::wstring& path);

// Removes each of keys (as PlannedKeys gives them) under settings' root and
// view while its default value is REG_SZ path, as Windows compares file names;
// a key that registers anything else is left alone. The shell is told once,
// after a key was removed. Unregistered when a key was removed,
// NotRegistered when none was there, LeftAlone, or NotRemoved.
Outcome Unregister(const RegistrationSettings& settings,
                   const std::wstring& path,
                   const std::vector<std::wstring>& keys);

// Unregister with the keys of PlannedKeys: Refused for a path the library
// refuses, TooLong over kLongestPath.
Outcome Unregister(const RegistrationSettings& settings,
                   const std::wstring& path);

// The advice for outcome's denied calls, or "" when none was denied: to run
// elevated or per user, or that the keys' permissions refused access
// (AccessAdvice.h), for this process as it runs.
std::string AdviceFor(const Outcome& outcome,
                      const RegistrationSettings& settings, bool unregister);

// What an installer shows of outcome: its lines, then "advice: " and
// AdviceFor's text when the registry refused access.
std::vector<std::string> LinesWithAdvice(const Outcome& outcome,
                                         const RegistrationSettings& settings,
                                         bool unregister);

}  // namespace velmora
