#include "RegistrationOutcomes.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <utility>

#include "AppPathsKeys.h"
#include "RefusingKey.h"
#include "StandardStream.h"

namespace velmora::outcomes {
namespace {

const std::wstring kPavex = L"C:\\Program Files\\Pavex\\pavex.exe";
const std::wstring kKestrel = L"C:\\Tools\\kestrelix.exe";
// The longest path the library takes, 259 code units, and one unit more.
const std::wstring kLongest =
    L"C:\\" + std::wstring(246, L'd') + L"\\pavex.exe";
const std::wstring kTooLong =
    L"C:\\" + std::wstring(247, L'd') + L"\\pavex.exe";
// A path of 1000 code units, whose line is longer than 1024.
const std::wstring kFarTooLong =
    L"C:\\" + std::wstring(987, L'd') + L"\\pavex.exe";
// A path with what an installer's formatted text gives a meaning to: a
// property's name in brackets, and braces.
const std::wstring kBracketed = L"C:\\Tools\\[ProductName] {1}\\pavex.exe";

std::string KeyName(bool perUser, const std::wstring& exeName) {
  return std::string(perUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE") +
         "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" +
         Utf8(exeName);
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& unit : text) {
    unit = static_cast<wchar_t>(std::towupper(unit));
  }
  return text;
}

std::string NotPassedOn(const std::wstring& path) {
  return "not passed on: " + Utf8(path) +
         ": it is longer than 259 UTF-16 code units";
}

std::vector<Case> MakeCases() {
  const std::string pavex = Utf8(kPavex);
  const std::string key = KeyName(false, L"pavex6.exe");
  const std::string refused = " refused access";
  const std::string link = " is a registry link to '" + Utf8(kLinkTarget) + "'";
  return {
      {"an accepted path of pavex.exe", Action::Register, false, kPavex,
       L"pavex6.exe", Before::Nothing, "registered: " + pavex, false,
       After::Registered, true, true},
      {"an accepted path of kestrelix.exe", Action::Register, false, kKestrel,
       L"kestrelix.exe", Before::Nothing, "registered: " + Utf8(kKestrel),
       false, After::Registered, true, true},
      {"a path of neither name", Action::Register, false,
       L"C:\\Tools\\pavex6.exe", L"pavex6.exe", Before::Nothing,
       "refused: C:\\Tools\\pavex6.exe: it holds neither \"kestrelix.exe\" "
       "nor \"pavex.exe\"",
       false, After::NoKey, false, false},
      {"a name in other letter case", Action::Register, false,
       L"C:\\Tools\\Pavex.exe", L"pavex6.exe", Before::Nothing,
       "refused: C:\\Tools\\Pavex.exe: it holds \"Pavex.exe\", not "
       "\"pavex.exe\" (the names are matched with their letter case)",
       false, After::NoKey, false, false},
      {"a path of 259 code units", Action::Register, false, kLongest,
       L"pavex6.exe", Before::Nothing, "registered: " + Utf8(kLongest), false,
       After::Registered, true, true},
      {"a path of 260 code units", Action::Register, false, kTooLong,
       L"pavex6.exe", Before::Nothing, NotPassedOn(kTooLong), false,
       After::NoKey, false, false},
      {"a path of 1000 code units, whose line is longer than 1024",
       Action::Register, false, kFarTooLong, L"pavex6.exe", Before::Nothing,
       NotPassedOn(kFarTooLong), false, After::NoKey, false, false},
      {"a name in capitals", Action::Register, false, L"C:\\Tools\\PAVEX.EXE",
       L"pavex6.exe", Before::Nothing,
       "refused: C:\\Tools\\PAVEX.EXE: it holds \"PAVEX.EXE\", not "
       "\"pavex.exe\" (the names are matched with their letter case)",
       false, After::NoKey, false, false},
      {"a path with brackets and braces", Action::Register, false, kBracketed,
       L"pavex6.exe", Before::Nothing, "registered: " + Utf8(kBracketed), false,
       After::Registered, true, true},
      {"a key that refuses the writes", Action::Register, false, kPavex,
       L"pavex6.exe", Before::RefusingKey, "not written: " + pavex + ": ", true,
       After::AsBefore, false, true, true,
       "the permissions of " + key + refused},
      {"per user", Action::Register, true, kPavex, L"pavex6.exe",
       Before::Nothing, "registered: " + pavex, false, After::Registered, true,
       true},
      {"per user, not elevated, with a key that refuses the writes",
       Action::Register, true, kPavex, L"pavex6.exe", Before::RefusingKey,
       "not written: " + pavex + ": ", true, After::AsBefore, false, true,
       false,
       "the permissions of " + KeyName(true, L"pavex6.exe") + refused +
           ": give this user full control of that key"},
      {"removal of its own key", Action::Unregister, false, kPavex,
       L"pavex6.exe", Before::OwnKey, "unregistered: " + pavex, false,
       After::NoKey, true, false},
      {"removal of its own key in other letter case", Action::Unregister, false,
       kPavex, L"pavex6.exe", Before::OwnKeyOtherCase, "unregistered: " + pavex,
       false, After::NoKey, true, false},
      {"removal of its own key with a subkey", Action::Unregister, false,
       kPavex, L"pavex6.exe", Before::OwnKeyAndSubkey, "unregistered: " + pavex,
       false, After::NoKey, true, false},
      {"removal of a path of 259 code units", Action::Unregister, false,
       kLongest, L"pavex6.exe", Before::OwnKey,
       "unregistered: " + Utf8(kLongest), false, After::NoKey, true, false},
      {"removal from a key that refuses it", Action::Unregister, false, kPavex,
       L"pavex6.exe", Before::RefusingKey,
       "not removed: " + pavex + ": OpenKey '" + key + "' failed: ", true,
       After::AsBefore, false, false, true,
       "the permissions of " + key + refused},
      {"removal leaves another path's key alone", Action::Unregister, false,
       kPavex, L"pavex6.exe", Before::OtherPath,
       "left alone: " + pavex + ": " + key + " registers '" + Utf8(kOtherPath) +
           "' instead",
       false, After::AsBefore, true, false},
      {"removal leaves a default value of another type alone",
       Action::Unregister, false, kPavex, L"pavex6.exe", Before::OtherType,
       "left alone: " + pavex + ": " + key + " holds a default value of type 2",
       false, After::AsBefore, true, false},
      {"removal repeated", Action::Unregister, false, kPavex, L"pavex6.exe",
       Before::Nothing, "not registered: " + pavex + ": there is no " + key,
       false, After::NoKey, true, false},
      {"removal per user", Action::Unregister, true, kPavex, L"pavex6.exe",
       Before::OwnKey, "unregistered: " + pavex, false, After::NoKey, true,
       false},
      {"removal of what a registration cut short left", Action::Unregister,
       false, kPavex, L"pavex6.exe", Before::CutShort, "unregistered: " + pavex,
       false, After::NoKey, true, false},
      {"removal of what a registration cut short left, per user",
       Action::Unregister, true, kPavex, L"pavex6.exe", Before::CutShort,
       "unregistered: " + pavex, false, After::NoKey, true, false},
      {"removal leaves a key with no default value and another's value",
       Action::Unregister, false, kPavex, L"pavex6.exe",
       Before::CutShortAndMore,
       "left alone: " + pavex + ": " + key + " holds no default value", false,
       After::AsBefore, true, false},
      {"removal of a registry link to the path's registration",
       Action::Unregister, false, kPavex, L"pavex6.exe", Before::LinkToOwn,
       "unregistered: " + pavex + ": " + key + link +
           "; the link is removed, and what it leads to is left as it was",
       false, After::LinkRemoved, true, false},
      {"removal leaves a registry link to another path's registration",
       Action::Unregister, false, kPavex, L"pavex6.exe", Before::LinkToOther,
       "left alone: " + pavex + ": " + key + link + ", which registers '" +
           Utf8(kOtherPath) + "' instead",
       false, After::AsBefore, true, false},
      {"registration through a registry link", Action::Register, false, kPavex,
       L"pavex6.exe", Before::LinkToOther,
       "registered: " + pavex + ": " + key + link + ", which holds the values",
       false, After::Registered, true, true},
  };
}

// The folder that registering an accepted path writes as "Path", written out
// for each path rather than derived from it, so that the registration's own
// rule cannot pass for itself.
std::wstring Folder(const std::wstring& path) {
  const std::pair<std::wstring, std::wstring> folders[] = {
      {kPavex, L"C:\\Program Files\\Pavex"},
      {kKestrel, L"C:\\Tools"},
      {kLongest, L"C:\\" + std::wstring(246, L'd')},
      {kBracketed, L"C:\\Tools\\[ProductName] {1}"},
  };
  for (const auto& [accepted, folder] : folders) {
    if (path == accepted) {
      return folder;
    }
  }
  ADD_FAILURE() << "no folder is written out for " << Utf8(path);
  return L"";
}

}  // namespace

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = MakeCases();
  return cases;
}

HKEY RootOf(const Case& c) {
  return c.perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

struct Arrangement::Refusal {
  RefusingKey key;
};

Arrangement::Arrangement(const Case& c) {
  const HKEY root = RootOf(c);
  RemoveAppPathsKey(root, c.exeName);
  const std::wstring nul(1, L'\0');
  switch (c.before) {
    case Before::Nothing:
      break;
    case Before::OwnKey:
      PutAppPathsValue(root, c.exeName, L"", REG_SZ, c.path + nul);
      break;
    case Before::OwnKeyOtherCase:
      PutAppPathsValue(root, c.exeName, L"", REG_SZ, Upper(c.path) + nul);
      break;
    case Before::OwnKeyAndSubkey:
      PutAppPathsValue(root, c.exeName, L"", REG_SZ, c.path + nul);
      PutAppPathsValue(root, c.exeName + L"\\SupportedProtocols", L"http",
                       REG_SZ, std::wstring(L"") + nul);
      break;
    case Before::OtherPath:
      PutAppPathsValue(root, c.exeName, L"", REG_SZ, kOtherPath + nul);
      break;
    case Before::OtherType:
      PutAppPathsValue(root, c.exeName, L"", REG_EXPAND_SZ, c.path + nul);
      break;
    case Before::RefusingKey:
      refusal = new Refusal{RefusingKey(
          c.action == Action::Unregister ? std::optional(c.path) : std::nullopt,
          root)};
      break;
    case Before::CutShort:
      PutAppPathsValue(root, c.exeName, L"Path", REG_SZ, Folder(c.path) + nul);
      break;
    case Before::CutShortAndMore:
      PutAppPathsValue(root, c.exeName, L"Path", REG_SZ, Folder(c.path) + nul);
      PutAppPathsValue(root, c.exeName, L"UseUrl", REG_SZ, L"1" + nul);
      break;
    case Before::LinkToOwn:
      RemoveLinkTarget();
      PutLinkTargetValue(L"", c.path);
      PutLinkTargetValue(L"Path", Folder(c.path));
      MakeAppPathsLink(c.exeName, kLinkTarget);
      break;
    case Before::LinkToOther:
      RemoveLinkTarget();
      PutLinkTargetValue(L"", kOtherPath);
      MakeAppPathsLink(c.exeName, kLinkTarget);
      break;
  }
}

Arrangement::~Arrangement() { delete refusal; }

void CheckAfter(const Case& c) {
  const HKEY root = RootOf(c);
  const auto stored = AppPathsStoredValue(root, c.exeName, L"");
  const std::wstring nul(1, L'\0');
  switch (c.after) {
    case After::Registered:
      EXPECT_EQ(stored, std::make_pair(DWORD{REG_SZ}, c.path + nul))
          << c.name << ": the default value after registering";
      EXPECT_EQ(AppPathsValue(root, c.exeName, L"Path"), Folder(c.path))
          << c.name << ": Path after registering";
      break;
    case After::NoKey:
      EXPECT_TRUE(NoAppPathsKey(root, c.exeName)) << c.name;
      break;
    case After::AsBefore:
      switch (c.before) {
        case Before::OtherPath:
          EXPECT_EQ(stored, std::make_pair(DWORD{REG_SZ}, kOtherPath + nul))
              << c.name;
          break;
        case Before::OtherType:
          EXPECT_EQ(stored, std::make_pair(DWORD{REG_EXPAND_SZ}, c.path + nul))
              << c.name;
          break;
        case Before::RefusingKey:
          // Its access given back: nothing written into it, nothing removed.
          EXPECT_EQ(stored, c.action == Action::Unregister
                                ? std::optional(std::make_pair(DWORD{REG_SZ},
                                                               c.path + nul))
                                : std::nullopt)
              << c.name;
          EXPECT_EQ(AppPathsValue(root, c.exeName, L"Path"), std::nullopt)
              << c.name;
          break;
        case Before::CutShortAndMore:
          EXPECT_EQ(stored, std::nullopt) << c.name;
          EXPECT_EQ(AppPathsValue(root, c.exeName, L"Path"), Folder(c.path))
              << c.name;
          EXPECT_EQ(AppPathsValue(root, c.exeName, L"UseUrl"), L"1") << c.name;
          break;
        case Before::LinkToOther:
          EXPECT_EQ(AppPathsLinkTarget(c.exeName), kLinkTarget) << c.name;
          EXPECT_EQ(LinkTargetValue(L""), kOtherPath) << c.name;
          break;
        default:
          break;
      }
      break;
    case After::LinkRemoved:
      EXPECT_EQ(AppPathsLinkTarget(c.exeName), std::nullopt) << c.name;
      EXPECT_TRUE(NoAppPathsKey(root, c.exeName)) << c.name;
      EXPECT_EQ(LinkTargetValue(L""), c.path)
          << c.name << ": the link's target after the removal";
      EXPECT_EQ(LinkTargetValue(L"Path"), Folder(c.path)) << c.name;
      break;
  }
  if (c.before == Before::LinkToOwn || c.before == Before::LinkToOther) {
    EXPECT_EQ(AppPathsLinkTarget(c.exeName), c.after == After::LinkRemoved
                                                 ? std::nullopt
                                                 : std::optional(kLinkTarget))
        << c.name << ": the link afterwards";
  }
  RemoveAppPathsKey(root, c.exeName);
  RemoveLinkTarget();
}

bool Removes(const Case& c) {
  return c.action == Action::Unregister &&
         (c.after == After::LinkRemoved ||
          (c.after == After::NoKey && c.before != Before::Nothing));
}

namespace {

::testing::AssertionResult Holds(const Case& c,
                                 const std::vector<std::string>& logged,
                                 const std::string& expected, bool begins) {
  const bool found =
      std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
        return begins ? line.starts_with(expected) : line == expected;
      });
  if (found) {
    return ::testing::AssertionSuccess();
  }
  std::string all;
  for (const std::string& line : logged) {
    all += "\n  " + line;
  }
  return ::testing::AssertionFailure()
         << c.name << ": no line " << (begins ? "begins with" : "is") << "\n  "
         << expected << "\nlogged:" << all;
}

}  // namespace

::testing::AssertionResult HasLine(const Case& c,
                                   const std::vector<std::string>& logged,
                                   std::size_t longest) {
  const std::wstring line = Utf16(c.line);
  return longest < line.size()
             ? Holds(c, logged, Utf8(line.substr(0, longest)), false)
             : Holds(c, logged, c.line, c.lineBegins);
}

::testing::AssertionResult HasAdvice(const Case& c,
                                     const std::vector<std::string>& logged,
                                     const std::string& prefix) {
  if (c.advice.empty()) {
    return ::testing::AssertionSuccess();
  }
  return Holds(c, logged, prefix + c.advice, true);
}

}  // namespace velmora::outcomes
