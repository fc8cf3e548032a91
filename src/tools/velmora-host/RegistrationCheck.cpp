#include "RegistrationCheck.h"

#include <algorithm>
#include <optional>

#include "CallFailures.h"
#include "KeyContents.h"
#include "KeyRemoval.h"
#include "PathForm.h"
#include "RegistryViews.h"
#include "StandardStream.h"

namespace velmora {
namespace {

// Where a key is looked at; view is named in its lines when both views are.
struct Place {
  HKEY root;
  REGSAM view;
  bool viewNamed;
};

struct LookedAt {
  Place place;
  std::wstring keyPath;
  KeyContents contents;
};

std::string KeyText(const LookedAt& key) {
  std::string text = Utf8(KeyName(key.place.root, key.keyPath.c_str()));
  if (key.place.viewNamed) {
    text +=
        key.place.view == KEY_WOW64_32KEY ? " (32-bit view)" : " (64-bit view)";
  }
  return text;
}

// The file that the key names for the shell: its default value, expanded,
// when that is a string.
std::optional<std::wstring> FileOf(const KeyContents& contents) {
  if (contents.state != KeyContents::State::Read || !contents.defaultValue ||
      !contents.defaultValue->IsString()) {
    return std::nullopt;
  }
  return contents.defaultValue->Expanded();
}

std::string NotAString(const std::string& what, DWORD type) {
  return what + " is " + TypeName(type) +
         ", not a string (REG_SZ or REG_EXPAND_SZ)";
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A machine-wide key that a per-user one hides, and the file it names.
struct Hidden {
  std::string key;
  std::wstring file;
};

// What is wrong with a key that was read, each for a person, in order.
std::vector<std::string> WrongsOf(const KeyContents& contents,
                                  const std::optional<Hidden>& hidden) {
  if (!contents.defaultValue) {
    return {"it holds no default value"};
  }
  if (!contents.defaultValue->IsString()) {
    return {NotAString("its default value", contents.defaultValue->type)};
  }
  const std::wstring file = contents.defaultValue->Expanded();
  std::vector<std::string> wrongs;
  const PathForm form = FormOf(file);
  if (form.kind == PathForm::Kind::NotWindows) {
    wrongs.push_back("that is no Windows path: " + form.reason);
  } else if (form.kind == PathForm::Kind::Relative) {
    wrongs.push_back(
        "that is not a full path, and the shell starts a registered program "
        "only from one");
  } else if (!IsFile(file)) {
    wrongs.push_back("there is no file " + Utf8(file));
  }
  const std::size_t lastBackslash = file.rfind(L'\\');
  if (lastBackslash != std::wstring::npos) {
    const std::wstring folder = file.substr(0, lastBackslash);
    if (!contents.path) {
      wrongs.push_back("it holds no value Path; the file's folder is '" +
                       Utf8(folder) + "'");
    } else if (!contents.path->IsString()) {
      wrongs.push_back(NotAString("its Path", contents.path->type));
    } else if (!SamePath(contents.path->Expanded(), folder)) {
      wrongs.push_back("its Path is '" + Utf8(contents.path->Expanded()) +
                       "', not the file's folder '" + Utf8(folder) + "'");
    }
  }
  if (hidden && !SamePath(hidden->file, file)) {
    wrongs.push_back("it hides " + hidden->key + ", which names '" +
                     Utf8(hidden->file) +
                     "' (the shell reads HKEY_CURRENT_USER first)");
  }
  return wrongs;
}

// The line of one key, and its exit code.
ExitCode Judge(const LookedAt& key, const std::optional<Hidden>& hidden,
               std::vector<std::string>& lines) {
  const KeyContents& contents = key.contents;
  switch (contents.state) {
    case KeyContents::State::NoKey:
      lines.push_back("not registered: " + KeyText(key));
      return kAllRegistered;
    case KeyContents::State::Failed:
      lines.push_back("not read: " + KeyText(key) + ": " + contents.failure);
      return kNotWritten;
    case KeyContents::State::Read:
      break;
  }
  std::string names;
  if (const std::optional<std::wstring> file = FileOf(contents)) {
    names = " names '" + Utf8(*file) + "'";
    if (contents.defaultValue->type == REG_EXPAND_SZ) {
      names += " (REG_EXPAND_SZ '" + Utf8(contents.defaultValue->text) + "')";
    }
  }
  const std::vector<std::string> wrongs = WrongsOf(contents, hidden);
  if (wrongs.empty()) {
    lines.push_back("sound: " + KeyText(key) + names);
    return kAllRegistered;
  }
  std::string line = "unsound: " + KeyText(key) + names + ": " + wrongs[0];
  for (std::size_t i = 1; i < wrongs.size(); ++i) {
    line += "; " + wrongs[i];
  }
  lines.push_back(line);
  return kNotSound;
}

// The places of keyPath: each root, in the chosen view, or in this program's
// own, or in both where their keys differ under either root.
std::vector<Place> PlacesOf(const CheckSettings& settings,
                            const std::wstring& keyPath) {
  std::vector<HKEY> roots = {HKEY_CURRENT_USER};
  if (!settings.perUser) {
    roots.push_back(HKEY_LOCAL_MACHINE);
  }
  std::vector<REGSAM> views = {settings.view};
  bool viewNamed = false;
  if (settings.view == 0 &&
      !std::all_of(roots.begin(), roots.end(), [&](HKEY root) {
        return ViewsAreOneKey(root, keyPath, settings.trace);
      })) {
    views = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
    viewNamed = true;
  }
  std::vector<Place> places;
  for (const HKEY root : roots) {
    for (const REGSAM view : views) {
      places.push_back({root, view, viewNamed});
    }
  }
  return places;
}

// Every key looked at, in the order of its lines.
std::vector<LookedAt> LookAt(const CheckSettings& settings,
                             const std::vector<std::wstring>& keys) {
  std::vector<LookedAt> looked;
  for (const std::wstring& keyPath : keys) {
    for (const Place& place : PlacesOf(settings, keyPath)) {
      looked.push_back(
          {place, keyPath,
           ReadKeyContents(place.root, place.view, keyPath, settings.trace)});
    }
  }
  return looked;
}

RegistrationCheck Judged(const std::vector<LookedAt>& looked) {
  RegistrationCheck check;
  for (const LookedAt& key : looked) {
    std::optional<Hidden> hidden;
    if (key.place.root == HKEY_CURRENT_USER && FileOf(key.contents)) {
      for (const LookedAt& machine : looked) {
        const std::optional<std::wstring> file = FileOf(machine.contents);
        if (machine.place.root == HKEY_LOCAL_MACHINE &&
            machine.place.view == key.place.view &&
            machine.keyPath == key.keyPath && file) {
          hidden = Hidden{KeyText(machine), *file};
        }
      }
    }
    check.code = std::max(check.code, Judge(key, hidden, check.lines));
  }
  return check;
}

}  // namespace

RegistrationCheck CheckKeys(const CheckSettings& settings,
                            const std::vector<std::wstring>& keys) {
  return Judged(LookAt(settings, keys));
}

RegistrationCheck CheckPath(const CheckSettings& settings,
                            const std::wstring& path,
                            const std::vector<std::wstring>& keys) {
  const std::vector<LookedAt> looked = LookAt(settings, keys);
  RegistrationCheck check = Judged(looked);
  bool named = false;
  bool unread = false;
  for (const LookedAt& key : looked) {
    const std::optional<std::wstring> file = FileOf(key.contents);
    named = named || (file && SamePath(*file, path));
    unread = unread || key.contents.state == KeyContents::State::Failed;
  }
  if (named) {
    check.lines.push_back("registered: " + Utf8(path));
  } else if (!unread) {
    check.lines.push_back("not registered: " + Utf8(path) +
                          ": none of its keys names it");
    check.code = std::max(check.code, kNotSound);
  }
  return check;
}

}  // namespace velmora
