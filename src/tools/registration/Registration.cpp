#include "Registration.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "AppPathsPlan.h"
#include "CallFailures.h"
#include "KeyRemoval.h"
#include "RefusalReason.h"
#include "RegWriteRequestList.h"
#include "StandardStream.h"

namespace velmora {
namespace {

HKEY RootOf(const RegistrationSettings& settings) {
  return settings.perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

Outcome Said(Outcome::Result result, std::string line) {
  Outcome outcome;
  outcome.result = result;
  outcome.lines.push_back(std::move(line));
  return outcome;
}

Outcome TooLong(const std::wstring& path) {
  return Said(Outcome::Result::TooLong,
              "not passed on: " + Utf8(path) + ": it is longer than " +
                  std::to_string(kLongestPath) + " UTF-16 code units");
}

Outcome Refused(const std::wstring& path) {
  return Said(Outcome::Result::Refused, RefusedLine(path));
}

void NoteDenial(Outcome& outcome, LSTATUS result, const std::string& key) {
  if (result != ERROR_ACCESS_DENIED) {
    return;
  }
  outcome.denied = true;
  if (!key.empty()) {
    NoteRefusedKey(outcome.deniedKeys, key);
  }
}

// One value that the library's plan writes for a path.
struct PlannedValue {
  std::wstring keyPath;  // relative to HKEY_LOCAL_MACHINE
  std::wstring name;     // "" for the default value
  std::wstring text;     // REG_SZ
};

// The values that the library writes for path, in the order it writes them,
// as its own plan names them; nullopt when the library refuses path.
std::optional<std::vector<PlannedValue>> PlannedValues(
    const std::wstring& path) {
  if (path.size() > kLongestPath || !HoldsAName(path)) {
    return std::nullopt;
  }
  RegWriteRequestList list;
  BuildAppPathsPlan(list, std::u16string(path.begin(), path.end()));
  std::vector<PlannedValue> values;
  for (const auto& request : list.All()) {
    values.push_back(
        {std::wstring(request->keyPath.begin(), request->keyPath.end()),
         std::wstring(request->valueName.begin(), request->valueName.end()),
         std::wstring(request->stringData.begin(), request->stringData.end())});
  }
  return values;
}

// What one value of a key holds through the settings' registry, or the call's
// failure: the registration's read-back, made with the same root, view and
// registry as the library's calls, and apart from the trace.
struct ReadValue {
  LSTATUS status;
  DWORD type = 0;
  std::wstring text;
};

// A key opened for the read-back through the settings' registry, and closed
// through it again when this ends, also when memory runs out on the way.
struct ReadKey {
  // options: 0, or REG_OPTION_OPEN_LINK for the key itself where it is a
  // registry link.
  ReadKey(const RegistrationSettings& chosen, const std::wstring& keyPath,
          DWORD options = 0)
      : settings(chosen),
        opened(settings.registry.OpenKey(
            RootOf(settings), keyPath.c_str(), options,
            KEY_QUERY_VALUE | settings.view, &handle)) {}
  ~ReadKey() {
    if (opened == ERROR_SUCCESS) {
      settings.registry.CloseKey(handle);
    }
  }
  ReadKey(const ReadKey&) = delete;
  ReadKey& operator=(const ReadKey&) = delete;

  const RegistrationSettings& settings;
  HKEY handle = nullptr;
  LSTATUS opened;
};

ReadValue Read(const RegistrationSettings& settings, HKEY key,
               const std::wstring& name) {
  // Room for the longest path the library takes, its NUL and one unit more,
  // so that a longer value cannot pass for it.
  wchar_t data[kLongestPath + 2] = {};
  DWORD type = 0;
  DWORD size = sizeof data;
  const LSTATUS status = settings.registry.QueryValue(
      key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  if (status != ERROR_SUCCESS) {
    return {status, 0, L""};
  }
  std::wstring text(
      data, std::min<std::size_t>(size / sizeof(wchar_t), std::size(data)));
  if (!text.empty() && text.back() == L'\0') {
    text.pop_back();
  }
  return {ERROR_SUCCESS, type, std::move(text)};
}

// The line for a planned value that its key does not hold, when read back
// after the library's calls all succeeded: the registry took the writes and
// then did not keep them all (another registration of the same name may have
// written between them, or another process removed the key).
std::string NotHeld(const std::wstring& path, const std::string& key,
                    const PlannedValue& value, const ReadValue& read,
                    LSTATUS opened) {
  const std::string notWritten = "not written: " + Utf8(path) + ": ";
  if (opened == ERROR_FILE_NOT_FOUND) {
    return notWritten + key +
           " is not there when read back: another process removed it after "
           "velmora wrote it; register the path again";
  }
  if (value.name.empty() && read.status == ERROR_FILE_NOT_FOUND) {
    return notWritten + key +
           " holds no default value when read back: another process removed "
           "the key between velmora's writes, and the next write made it "
           "again; register the path again, or remove it, which takes what "
           "is left";
  }
  const std::string what =
      value.name.empty() ? key : "the value " + Utf8(value.name) + " of " + key;
  if (read.status != ERROR_SUCCESS) {
    return notWritten + what + " cannot be read back: " +
           FailureText(
               opened != ERROR_SUCCESS
                   ? FailedCall{HostEntry::OpenKey, Utf16(key), opened, false}
                   : FailedCall{HostEntry::QueryValue, value.name, read.status,
                                false});
  }
  return notWritten + what + " does not hold " +
         (value.name.empty() ? "it" : "'" + Utf8(value.text) + "'") +
         " when read back";
}

// The target of root\keyPath when it is a registry link: its REG_LINK
// SymbolicLinkValue, read through the settings' registry; "" for a key that
// is no link.
std::wstring LinkTargetOf(const RegistrationSettings& settings,
                          const std::wstring& keyPath) {
  const ReadKey key(settings, keyPath, REG_OPTION_OPEN_LINK);
  if (key.opened != ERROR_SUCCESS) {
    return L"";
  }
  const ReadValue read = Read(settings, key.handle, L"SymbolicLinkValue");
  return read.status == ERROR_SUCCESS && read.type == REG_LINK ? read.text
                                                               : L"";
}

// Reads back every value that the library's plan wrote for path, and adds a
// line for each value that its key does not hold.
void ReadBack(const RegistrationSettings& settings, const std::wstring& path,
              Outcome& outcome) {
  for (const PlannedValue& value :
       PlannedValues(path).value_or(std::vector<PlannedValue>{})) {
    const ReadKey key(settings, value.keyPath);
    const ReadValue read = key.opened == ERROR_SUCCESS
                               ? Read(settings, key.handle, value.name)
                               : ReadValue{key.opened, 0, L""};
    if (read.status == ERROR_SUCCESS && read.type == REG_SZ &&
        read.text == value.text) {
      continue;
    }
    const std::string name =
        Utf8(KeyName(RootOf(settings), value.keyPath.c_str()));
    outcome.result = Outcome::Result::NotWritten;
    outcome.lines.push_back(NotHeld(path, name, value, read, key.opened));
    NoteDenial(outcome, read.status, name);
  }
}

// The line of a path registered: "registered: PATH", and where a planned key
// is a registry link (the library's calls, as the registry's own, lead
// through it), what it leads to, which holds the values.
std::string RegisteredLine(const RegistrationSettings& settings,
                           const std::wstring& path) {
  std::string line = "registered: " + Utf8(path);
  for (const std::wstring& keyPath :
       PlannedKeys(path).value_or(std::vector<std::wstring>{})) {
    const std::wstring target = LinkTargetOf(settings, keyPath);
    if (!target.empty()) {
      line += ": " + Utf8(KeyName(RootOf(settings), keyPath.c_str())) +
              " is a registry link to '" + Utf8(target) +
              "', which holds the values";
    }
  }
  return line;
}

}  // namespace

LibraryExports LinkedLibrary() { return {ExtInit, ExtSet, ExtShut}; }

Outcome Register(const RegistrationSettings& settings,
                 const std::wstring& path) {
  if (path.size() > kLongestPath) {
    return TooLong(path);
  }
  CallFailures failures;
  const HostRegistryTable table =
      ForwardingTable({settings.registry, settings.view, settings.perUser,
                       settings.trace, &failures});
  if (settings.library.init(&table) == 0) {
    settings.library.shut();
    return Said(Outcome::Result::TableRefused,
                "not passed on: " + Utf8(path) +
                    ": velmora.dll refused the host table (ExtInit returned "
                    "0)");
  }
  const BOOL accepted = settings.library.set(path.c_str());
  settings.library.shut();
  if (accepted == 0) {
    // The linked library refuses a path that holds a name, and fits, only
    // when memory ran out on the way (values may have been written).
    if (settings.library.set == ExtSet && HoldsAName(path)) {
      throw std::bad_alloc();
    }
    return Refused(path);
  }

  Outcome outcome;
  for (const FailedCall& failure : failures.NotWritten()) {
    outcome.result = Outcome::Result::NotWritten;
    outcome.lines.push_back("not written: " + Utf8(path) + ": " +
                            FailureText(failure));
    const bool namesKey = failure.entry == HostEntry::CreateKey ||
                          failure.entry == HostEntry::OpenKey;
    NoteDenial(outcome, failure.result, namesKey ? Utf8(failure.name) : "");
  }
  if (failures.Incomplete()) {
    outcome.result = Outcome::Result::NotWritten;
    outcome.lines.push_back("not written: " + Utf8(path) +
                            ": memory ran out while noting the registry's "
                            "answers, so a value may be missing");
  }
  if (outcome.result == Outcome::Result::Registered) {
    ReadBack(settings, path, outcome);
  }
  if (outcome.result == Outcome::Result::Registered) {
    outcome.lines.push_back(RegisteredLine(settings, path));
  }
  return outcome;
}

std::optional<std::vector<std::wstring>> PlannedKeys(const std::wstring& path) {
  const std::optional<std::vector<PlannedValue>> values = PlannedValues(path);
  if (!values) {
    return std::nullopt;
  }
  std::vector<std::wstring> keys;
  for (const PlannedValue& value : *values) {
    if (std::find(keys.begin(), keys.end(), value.keyPath) == keys.end()) {
      keys.push_back(value.keyPath);
    }
  }
  return keys;
}

Outcome Unregister(const RegistrationSettings& settings,
                   const std::wstring& path,
                   const std::vector<std::wstring>& keys) {
  const HKEY root = RootOf(settings);
  Outcome outcome;
  outcome.result = Outcome::Result::NotRegistered;
  // The outcome of several keys is the one that matters most to a person:
  // a failure, then a removal, then a key left to another registration.
  const auto weigh = [&outcome](Outcome::Result result) {
    const auto weight = [](Outcome::Result r) {
      switch (r) {
        case Outcome::Result::NotRemoved:
          return 3;
        case Outcome::Result::Unregistered:
          return 2;
        case Outcome::Result::LeftAlone:
          return 1;
        default:
          return 0;
      }
    };
    if (weight(result) > weight(outcome.result)) {
      outcome.result = result;
    }
  };
  for (const std::wstring& key : keys) {
    const std::string name = Utf8(KeyName(root, key.c_str()));
    const KeyRemoval removal =
        RemoveKeyOf(root, settings.view, key, path, settings.trace);
    switch (removal.outcome) {
      case KeyRemoval::Outcome::Removed:
        outcome.lines.push_back(
            "unregistered: " + Utf8(path) +
            (removal.detail.empty() ? "" : ": " + name + " " + removal.detail));
        weigh(Outcome::Result::Unregistered);
        break;
      case KeyRemoval::Outcome::NoKey:
        outcome.lines.push_back("not registered: " + Utf8(path) +
                                ": there is no " + name);
        break;
      case KeyRemoval::Outcome::LeftAlone:
        outcome.lines.push_back("left alone: " + Utf8(path) + ": " + name +
                                " " + removal.detail);
        weigh(Outcome::Result::LeftAlone);
        break;
      case KeyRemoval::Outcome::Failed:
        outcome.lines.push_back("not removed: " + Utf8(path) + ": " +
                                removal.detail);
        NoteDenial(outcome, removal.error, name);
        weigh(Outcome::Result::NotRemoved);
        break;
    }
  }
  return outcome;
}

Outcome Unregister(const RegistrationSettings& settings,
                   const std::wstring& path) {
  if (path.size() > kLongestPath) {
    return TooLong(path);
  }
  const std::optional<std::vector<std::wstring>> keys = PlannedKeys(path);
  if (!keys) {
    return Refused(path);
  }
  return Unregister(settings, path, *keys);
}

std::string AdviceFor(const Outcome& outcome,
                      const RegistrationSettings& settings, bool unregister) {
  if (!outcome.denied) {
    return "";
  }
  return AccessAdvice({.unregister = unregister,
                       .perUser = settings.perUser,
                       .elevated = ProcessIsElevated(),
                       .keys = outcome.deniedKeys,
                       .words = settings.words});
}

std::vector<std::string> LinesWithAdvice(const Outcome& outcome,
                                         const RegistrationSettings& settings,
                                         bool unregister) {
  std::vector<std::string> lines = outcome.lines;
  const std::string advice = AdviceFor(outcome, settings, unregister);
  if (!advice.empty()) {
    lines.push_back("advice: " + advice);
  }
  return lines;
}

}  // namespace velmora
