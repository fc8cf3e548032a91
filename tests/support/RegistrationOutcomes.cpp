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

std::vector<Case> MakeCases() {
  const std::string pavex = Utf8(kPavex);
  const std::string key = KeyName(false, L"pavex6.exe");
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
       L"pavex6.exe", Before::Nothing,
       "not passed on: " + Utf8(kTooLong) +
           ": it is longer than 259 UTF-16 code units",
       false, After::NoKey, false, false},
      {"a key that refuses the writes", Action::Register, false, kPavex,
       L"pavex6.exe", Before::RefusingKey, "not written: " + pavex + ": ", true,
       After::AsBefore, false, true},
      {"per user", Action::Register, true, kPavex, L"pavex6.exe",
       Before::Nothing, "registered: " + pavex, false, After::Registered, true,
       true},
      {"removal of its own key", Action::Unregister, false, kPavex,
       L"pavex6.exe", Before::OwnKey, "unregistered: " + pavex, false,
       After::NoKey, true, false},
      {"removal of its own key in other letter case", Action::Unregister, false,
       kPavex, L"pavex6.exe", Before::OwnKeyOtherCase, "unregistered: " + pavex,
       false, After::NoKey, true, false},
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
  };
}

std::wstring Folder(const std::wstring& path) {
  const std::size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? L"" : path.substr(0, slash);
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
  RefusingKey key{std::nullopt};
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
    case Before::OtherPath:
      PutAppPathsValue(root, c.exeName, L"", REG_SZ, kOtherPath + nul);
      break;
    case Before::OtherType:
      PutAppPathsValue(root, c.exeName, L"", REG_EXPAND_SZ, c.path + nul);
      break;
    case Before::RefusingKey:
      refusal = new Refusal;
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
        default:
          // The refusing key: nothing may have been written into it, which
          // its own test reads through the handle it kept.
          break;
      }
      break;
  }
  RemoveAppPathsKey(root, c.exeName);
}

::testing::AssertionResult HasLine(const Case& c,
                                   const std::vector<std::string>& logged) {
  const bool found =
      std::any_of(logged.begin(), logged.end(), [&c](const std::string& line) {
        return c.lineBegins ? line.rfind(c.line, 0) == 0 : line == c.line;
      });
  if (found) {
    return ::testing::AssertionSuccess();
  }
  std::string all;
  for (const std::string& line : logged) {
    all += "\n  " + line;
  }
  return ::testing::AssertionFailure()
         << c.name << ": no line " << (c.lineBegins ? "begins with" : "is")
         << "\n  " << c.line << "\nlogged:" << all;
}

}  // namespace velmora::outcomes
