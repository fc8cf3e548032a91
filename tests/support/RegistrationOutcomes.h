// The one table of registration outcomes that every registering program is
// held to: velmora-host, the NSIS plug-in, the Inno Setup entries and the MSI
// custom actions each run these cases through their own toolchain, against
// the real registry, and must report each outcome in the same words (the
// lines of the registration core) and leave the registry as the case says.
// Each program shows the words in its own form (standard output, the
// installer's details, Setup's log, the installation's log) and gives its own
// form of result; Expected() tells which result each case must give.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace velmora::outcomes {

enum class Action { Register, Unregister };

// What the App Paths key holds before the case runs.
enum class Before {
  Nothing,          // no key
  OwnKey,           // the case's path as REG_SZ default value
  OwnKeyOtherCase,  // the case's path in upper case, REG_SZ
  OwnKeyAndSubkey,  // OwnKey, and a subkey that holds a value of its own
  OtherPath,        // kOtherPath as REG_SZ default value
  OtherType,        // the case's path, but as REG_EXPAND_SZ
  RefusingKey,      // a key whose empty DACL refuses every access; for a
                    // removal, it holds the case's path as default value
  CutShort,         // no default value, and Path the case's path's folder,
                    // as a registration that another process's removal cut
                    // short between its writes leaves the key
  CutShortAndMore,  // CutShort, and a value of another's beside Path
  LinkToOwn,        // a registry link to kLinkTarget (AppPathsKeys.h), whose
                    // default value is
                    // the case's path (REG_SZ) and Path its folder
  LinkToOther,      // a registry link to kLinkTarget, whose default value is
                    // kOtherPath
};

// What the App Paths key must hold after the case.
enum class After {
  Registered,   // the default value is the case's path, REG_SZ, with "Path"
                // (read through a link where the key is one)
  NoKey,        // there is no key
  AsBefore,     // what Before put there, unchanged
  LinkRemoved,  // there is no key, and kLinkTarget holds what it held
};

struct Case {
  const char* name;  // for failure messages
  Action action;
  bool perUser;  // under HKEY_CURRENT_USER
  std::wstring path;
  std::wstring exeName;  // the App Paths name the path registers under
  Before before;
  // The line the program must report, whole; where the system's own message
  // for a refused call ends it, lineBegins is true and line is what it
  // begins with.
  std::string line;
  bool lineBegins;
  After after;
  // Whether the outcome is a success (registered, unregistered, nothing or
  // another registration to leave alone) or a failure.
  bool succeeds;
  // Register only: whether the library accepted the path (ExtSet's 1),
  // which a program that reports acceptance apart from success gives too.
  bool accepted;
  // Whether the program runs elevated, as this test program does, or with
  // the linked token of this program's, which is not (UnelevatedToken).
  bool elevated = true;
  // The beginning of the advice that the program must give after the line
  // (each in its own form, after its own prefix); "" where none is checked.
  std::string advice = "";
};

// The default value of the OtherPath case.
inline const std::wstring kOtherPath = L"C:\\Other Vendor\\pavex.exe";

// The cases, in an order in which each leaves nothing that a later one
// relies on: each case's Before is made before it runs, and the key is
// removed after it.
const std::vector<Case>& Cases();

// HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
HKEY RootOf(const Case& c);

// Makes Before for the case (removing whatever the key held first). The
// RefusingKey state is kept by the returned object until it is destroyed;
// for every other state it holds nothing.
class Arrangement {
 public:
  explicit Arrangement(const Case& c);
  ~Arrangement();
  Arrangement(const Arrangement&) = delete;
  Arrangement& operator=(const Arrangement&) = delete;

 private:
  struct Refusal;
  Refusal* refusal = nullptr;
};

// Checks that the key holds what the case's After says, as a test failure
// that names the case and what differed; then removes the key (and
// kLinkTarget).
void CheckAfter(const Case& c);

// Whether the case's removal removes the key (or the link that the key is):
// the outcome that the integrations report as a removal.
bool Removes(const Case& c);

// Whether logged (the program's lines, each as it reported it) holds the
// case's line: exactly, or as a line's beginning when lineBegins. A program
// that shows no line longer than longest UTF-16 code units shows the case's
// line cut to that length. A failure names the case and lists what was
// logged.
::testing::AssertionResult HasLine(const Case& c,
                                   const std::vector<std::string>& logged,
                                   std::size_t longest = std::wstring::npos);

// Whether logged holds a line that begins with prefix and the case's advice
// (the program's own prefix for its advice, such as "advice: "); success
// when the case checks none.
::testing::AssertionResult HasAdvice(const Case& c,
                                     const std::vector<std::string>& logged,
                                     const std::string& prefix);

}  // namespace velmora::outcomes
