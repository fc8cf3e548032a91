#include "RegistrationCheck.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

#include "CallFailures.h"
#include "KeyContents.h"
#include "KeyRemoval.h"
#include "PathForm.h"
#include "RefusalReason.h"
#include "Registration.h"
#include "RegistryViews.h"
#include "ShellEnvironment.h"
#include "StandardStream.h"

namespace velmora {
std::string Shown(std::wstring_view text) {
  std::wstring shown;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const wchar_t unit = text[at];
    const bool control = unit < 0x20 || (unit >= 0x7f && unit <= 0x9f);
    if (control || (unit == L'\\' && text.substr(at + 1, 2) == L"x{")) {
      char digits[8];
      char* end = std::to_chars(std::begin(digits), std::end(digits),
                                unsigned{unit}, 16)
                      .ptr;
      shown += L"\\x{" + std::wstring(std::begin(digits), end) + L"}";
    } else {
      shown += unit;
    }
  }
  return Utf8(shown);
}

namespace {

// The most UTF-16 code units that a Windows path holds, in the \\?\ form.
constexpr std::size_t kLongestWindowsPath = 32767;

// Where a key is looked at; view is named in its lines when both views are.
struct Place {
  HKEY root;
  REGSAM view;
  bool viewNamed;
};

struct LookedAt {
  Place place;
  std::wstring keyPath;
  std::wstring probe;  // ProbedKey's
  bool pathGiven;      // probe is a PATH given to --check
  KeyContents contents;
  // The default value and Path as the shell of the place reads them, where
  // each is a string.
  std::optional<std::wstring> file;
  std::optional<std::wstring> folder;
};

std::string KeyText(const LookedAt& key) {
  std::string text = Shown(KeyName(key.place.root, key.keyPath.c_str()));
  if (key.place.viewNamed) {
    text +=
        key.place.view == KEY_WOW64_32KEY ? " (32-bit view)" : " (64-bit view)";
  }
  return text;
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

// Whether registering path writes keyPath, as the library's plan names it.
bool Writes(const std::wstring& path, const std::wstring& keyPath) {
  const std::optional<std::vector<std::wstring>> keys = PlannedKeys(path);
  return keys && std::find(keys->begin(), keys->end(), keyPath) != keys->end();
}

// The name that the library registers under keyPath ("pavex.exe" for
// pavex6.exe), or "" for a key of no name it accepts.
std::wstring NameFor(const std::wstring& keyPath) {
  for (const std::wstring_view name : AcceptedNames()) {
    if (Writes(std::wstring(name), keyPath)) {
      return std::wstring(name);
    }
  }
  return L"";
}

// The velmora-host command line that registers path (or, with unregister,
// removes its registration) where place is: under HKEY_CURRENT_USER with
// --per-user, in the place's view with --view.
std::string Command(const Place& place, bool unregister,
                    const std::wstring& path) {
  std::string command = "velmora-host";
  if (unregister) {
    command += " --unregister";
  }
  if (place.root == HKEY_CURRENT_USER) {
    command += " --per-user";
  }
  if (place.view != 0) {
    command += place.view == KEY_WOW64_32KEY ? " --view 32" : " --view 64";
  }
  return command + " \"" + Shown(path) + "\"";
}

// The command that registers what the key should name: the PATH given, or
// the file of the key's name in the folder its Path names, where there is
// one; else a command with the program's full path to fill in.
std::string RegisterCommand(const LookedAt& key) {
  if (key.pathGiven) {
    return Command(key.place, false, key.probe);
  }
  const std::wstring name = NameFor(key.keyPath);
  if (key.folder && !name.empty() && IsFile(*key.folder + L"\\" + name)) {
    return Command(key.place, false, *key.folder + L"\\" + name);
  }
  return Command(key.place, false, L"<the full path of " + name + L">");
}

// Where the key holds what a registration that was cut short leaves (no
// default value, Path, and nothing else), the path whose removal takes it.
std::optional<std::wstring> CutShortPath(const LookedAt& key) {
  const KeyContents& contents = key.contents;
  if (contents.defaultValue || !contents.path ||
      contents.path->type != REG_SZ || contents.values != 1 ||
      contents.subKeys != 0) {
    return std::nullopt;
  }
  const std::wstring& folder = contents.path->text;
  std::vector<std::wstring> candidates;
  if (key.pathGiven) {
    candidates.push_back(key.probe);
    candidates.push_back(folder + L"\\" +
                         key.probe.substr(key.probe.rfind(L'\\') + 1));
  }
  candidates.push_back(folder + L"\\" + NameFor(key.keyPath));
  for (const std::wstring& candidate : candidates) {
    const std::optional<std::wstring> candidateFolder = FolderOf(candidate);
    if (candidateFolder && SamePath(*candidateFolder, folder) &&
        Writes(candidate, key.keyPath)) {
      return candidate;
    }
  }
  return std::nullopt;
}

// What is wrong with a key that was read, what is no fault but worth a word,
// and the command that mends what is wrong (that of the first wrong).
struct Finding {
  std::vector<std::string> wrongs;
  std::vector<std::string> notes;
  std::string mend;

  void Wrong(std::string wrong, const std::string& command) {
    wrongs.push_back(std::move(wrong));
    if (mend.empty()) {
      mend = command;
    }
  }
};

const LookedAt* Find(const std::vector<LookedAt>& looked, HKEY root,
                     REGSAM view, const std::wstring& keyPath) {
  for (const LookedAt& key : looked) {
    if (key.place.root == root && key.place.view == view &&
        key.keyPath == keyPath) {
      return &key;
    }
  }
  return nullptr;
}

Finding Judge(const LookedAt& key, const std::vector<LookedAt>& looked) {
  const KeyContents& contents = key.contents;
  Finding finding;
  if (!contents.defaultValue) {
    if (const std::optional<std::wstring> path = CutShortPath(key)) {
      finding.Wrong("it holds no default value, only Path '" +
                        Shown(contents.path->text) +
                        "', as a registration that was cut short leaves it",
                    Command(key.place, true, *path));
    } else {
      finding.Wrong("it holds no default value", RegisterCommand(key));
    }
    return finding;
  }
  if (!contents.defaultValue->IsString()) {
    finding.Wrong(NotAString("its default value", contents.defaultValue->type),
                  RegisterCommand(key));
    return finding;
  }
  const std::wstring& file = *key.file;
  if (file.size() > kLongestWindowsPath) {
    finding.Wrong("it expands to " + std::to_string(file.size()) +
                      " UTF-16 code units, more than a Windows path holds (" +
                      std::to_string(kLongestWindowsPath) + ")",
                  RegisterCommand(key));
    return finding;
  }

  // A registration of another file: the PATH given mends it; else it is
  // removed, where velmora's removal takes it (REG_SZ).
  const std::string removeOrRegister =
      key.pathGiven && !SamePath(key.probe, file) ? RegisterCommand(key)
      : contents.defaultValue->type == REG_SZ
          ? Command(key.place, true, contents.defaultValue->text)
          : RegisterCommand(key);
  const PathForm form = FormOf(file);
  if (form.kind == PathForm::Kind::NotWindows) {
    finding.Wrong("that is no Windows path: " + form.reason, removeOrRegister);
  } else if (form.kind == PathForm::Kind::Relative) {
    finding.Wrong(
        "that is not a full path, and the shell starts a registered program "
        "only from one",
        removeOrRegister);
  } else if (!IsFile(file)) {
    finding.Wrong("there is no file " + Shown(file), removeOrRegister);
  }

  const std::string registerFile =
      Command(key.place, false, key.pathGiven ? key.probe : file);
  if (const std::optional<std::wstring> folder = FolderOf(file)) {
    if (!contents.path) {
      finding.notes.push_back(
          "it holds no value Path, so the shell puts no folder on the "
          "program's PATH");
    } else if (!key.folder) {
      finding.Wrong(NotAString("its Path", contents.path->type), registerFile);
    } else if (SamePath(*key.folder, *folder + L"\\")) {
      finding.notes.push_back("its Path '" + Shown(*key.folder) +
                              "' ends in a backslash, which velmora does not "
                              "write");
    } else if (!SamePath(*key.folder, *folder)) {
      finding.Wrong("its Path is '" + Shown(*key.folder) +
                        "', not the file's folder '" + Shown(*folder) + "'",
                    registerFile);
    }
  }

  if (key.place.root == HKEY_CURRENT_USER) {
    const LookedAt* machine =
        Find(looked, HKEY_LOCAL_MACHINE, key.place.view, key.keyPath);
    if (machine != nullptr && machine->file &&
        !SamePath(*machine->file, file)) {
      // Either the per-user key goes, so that the machine-wide one is read,
      // or, where the PATH given is the per-user one's, the machine-wide
      // key registers it too.
      const std::string command =
          key.pathGiven && SamePath(key.probe, file)
              ? Command(machine->place, false, key.probe)
          : contents.defaultValue->type == REG_SZ
              ? Command(key.place, true, contents.defaultValue->text)
              : Command(key.place, false, *machine->file);
      finding.Wrong("it hides " + KeyText(*machine) + ", which names '" +
                        Shown(*machine->file) +
                        "' (the shell reads HKEY_CURRENT_USER first)",
                    command);
    }
  }

  if (key.place.viewNamed) {
    const REGSAM otherView =
        key.place.view == KEY_WOW64_32KEY ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    const LookedAt* other =
        Find(looked, key.place.root, otherView, key.keyPath);
    if (other != nullptr &&
        other->contents.state == KeyContents::State::NoKey) {
      finding.Wrong(
          std::string(otherView == KEY_WOW64_64KEY ? "the 64-bit"
                                                   : "the 32-bit") +
              " shell does not see it, since " + KeyText(*other) +
              " is not there",
          Command(other->place, false, key.pathGiven ? key.probe : file));
    }
  }
  return finding;
}

// The line of one key, and its exit code.
ExitCode Line(const LookedAt& key, const std::vector<LookedAt>& looked,
              RegistrationCheck& check) {
  const KeyContents& contents = key.contents;
  const std::string link =
      contents.linkTarget.empty()
          ? ""
          : " (a registry link to '" + Shown(contents.linkTarget) + "'" +
                (contents.state == KeyContents::State::NoKey
                     ? ", which is not there)"
                     : ")");
  switch (contents.state) {
    case KeyContents::State::NoKey:
      check.lines.push_back("not registered: " + KeyText(key) + link);
      return kAllRegistered;
    case KeyContents::State::Failed:
      check.lines.push_back("not read: " + KeyText(key) + ": " +
                            contents.failure);
      if (contents.error == ERROR_ACCESS_DENIED) {
        NoteRefusedKey(check.deniedKeys,
                       Shown(KeyName(key.place.root, key.keyPath.c_str())));
      }
      return kNotWritten;
    case KeyContents::State::Read:
      break;
  }
  std::string names;
  if (key.file && key.file->size() <= kLongestWindowsPath) {
    names = " names '" + Shown(*key.file) + "'";
  }
  if (key.file && contents.defaultValue->type == REG_EXPAND_SZ) {
    names += " (REG_EXPAND_SZ '" + Shown(contents.defaultValue->text) + "')";
  }
  const Finding finding = Judge(key, looked);
  std::string line = (finding.wrongs.empty() ? "sound: " : "unsound: ") +
                     KeyText(key) + link + names;
  std::string said;
  for (const std::string& wrong : finding.wrongs) {
    said += (said.empty() ? "" : "; ") + wrong;
  }
  for (const std::string& note : finding.notes) {
    said += (said.empty() ? "note: " : "; note: ") + note;
  }
  if (!finding.wrongs.empty()) {
    line += ": " + said + "; mend: " + finding.mend;
  } else if (!said.empty()) {
    line += "; " + said;
  }
  check.lines.push_back(line);
  return finding.wrongs.empty() ? kAllRegistered : kNotSound;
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
                             const std::vector<ProbedKey>& keys,
                             bool pathGiven) {
  std::vector<LookedAt> looked;
  for (const ProbedKey& probed : keys) {
    for (const Place& place : PlacesOf(settings, probed.keyPath)) {
      LookedAt key{place,
                   probed.keyPath,
                   probed.probe,
                   pathGiven,
                   ReadKeyContents(place.root, place.view, probed.keyPath,
                                   settings.trace),
                   std::nullopt,
                   std::nullopt};
      const ShellEnvironment shell(place.view);
      if (key.contents.state == KeyContents::State::Read) {
        if (key.contents.defaultValue &&
            key.contents.defaultValue->IsString()) {
          key.file = key.contents.defaultValue->Expanded(shell);
        }
        if (key.contents.path && key.contents.path->IsString()) {
          key.folder = key.contents.path->Expanded(shell);
        }
      }
      looked.push_back(std::move(key));
    }
  }
  return looked;
}

RegistrationCheck Judged(const std::vector<LookedAt>& looked) {
  RegistrationCheck check;
  for (const LookedAt& key : looked) {
    check.code = std::max(check.code, Line(key, looked, check));
  }
  return check;
}

}  // namespace

RegistrationCheck CheckKeys(const CheckSettings& settings,
                            const std::vector<ProbedKey>& keys) {
  return Judged(LookAt(settings, keys, false));
}

RegistrationCheck CheckPath(const CheckSettings& settings,
                            const std::wstring& path,
                            const std::vector<std::wstring>& keys) {
  std::vector<ProbedKey> probed;
  for (const std::wstring& keyPath : keys) {
    probed.push_back({keyPath, path});
  }
  const std::vector<LookedAt> looked = LookAt(settings, probed, true);
  RegistrationCheck check = Judged(looked);
  bool named = false;
  bool unread = false;
  for (const LookedAt& key : looked) {
    named = named || (key.file && SamePath(*key.file, path));
    unread = unread || key.contents.state == KeyContents::State::Failed;
  }
  if (unread) {
    return check;
  }
  if (!named) {
    const Place place = {
        settings.perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
        settings.view, false};
    check.lines.push_back(
        "not registered: " + Shown(path) +
        ": none of its keys names it; mend: " + Command(place, false, path));
    check.code = std::max(check.code, kNotSound);
  } else if (check.code == kNotSound) {
    check.lines.push_back("not soundly registered: " + Shown(path) +
                          ": a key names it, but not every key above is "
                          "sound: mend each as its line says");
  } else {
    check.lines.push_back("registered: " + Shown(path));
  }
  return check;
}

}  // namespace velmora
