#include "RecordingHost.h"

#include <algorithm>
#include <cstring>

#include "HostCallText.h"

namespace velmora {
namespace {

constexpr REGSAM kQueryValueRight = 0x0001;  // KEY_QUERY_VALUE
constexpr REGSAM kSetValueRight = 0x0002;    // KEY_SET_VALUE
constexpr LSTATUS kFileNotFound = 2;         // ERROR_FILE_NOT_FOUND
constexpr LSTATUS kAccessDenied = 5;         // ERROR_ACCESS_DENIED
constexpr LSTATUS kInvalidHandle = 6;        // ERROR_INVALID_HANDLE
constexpr LSTATUS kInvalidParameter = 87;    // ERROR_INVALID_PARAMETER
constexpr LSTATUS kMoreData = 234;           // ERROR_MORE_DATA
constexpr DWORD kCreatedNewKey = 1;          // REG_CREATED_NEW_KEY
constexpr DWORD kOpenedExistingKey = 2;      // REG_OPENED_EXISTING_KEY

// The table's entries have no context argument, so they find their host here. It is null on a
// thread with no live host.
thread_local RecordingHost* activeHost = nullptr;

// Folds ASCII letters only: a (0x61) becomes A (0x41), while U+00FC and U+00DC stay different.
char16_t Folded(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20)
                                      : unit;
}

// text must not be null and must end in NUL, since the view finds its length by scanning for it.
std::u16string_view View(LPCWSTR text) {
  return reinterpret_cast<const char16_t*>(text);
}

// There must be a live host on the calling thread; Active() answers null otherwise.
RecordingHost& Host() { return *RecordingHost::Active(); }

LSTATUS WINAPI CreateKeyEntry(HKEY root, LPCWSTR subKey, DWORD reserved,
                              LPWSTR keyClass, DWORD options, REGSAM access,
                              LPSECURITY_ATTRIBUTES security, PHKEY result,
                              LPDWORD disposition) {
  return Host().CreateKey(root, subKey, reserved, keyClass, options, access,
                          security, result, disposition);
}
LSTATUS WINAPI OpenKeyEntry(HKEY root, LPCWSTR subKey, DWORD options,
                            REGSAM access, PHKEY result) {
  return Host().OpenKey(root, subKey, options, access, result);
}
LSTATUS WINAPI SetValueEntry(HKEY key, LPCWSTR valueName, DWORD reserved,
                             DWORD type, const BYTE* data, DWORD size) {
  return Host().SetValue(key, valueName, reserved, type, data, size);
}
LSTATUS WINAPI QueryValueEntry(HKEY key, LPCWSTR valueName, LPDWORD reserved,
                               LPDWORD type, LPBYTE data, LPDWORD size) {
  return Host().QueryValue(key, valueName, reserved, type, data, size);
}
LSTATUS WINAPI CloseKeyEntry(HKEY key) { return Host().CloseKey(key); }
// The number is the entry's place in the table, counted from 0.
void WINAPI ReservedEntry4() { Host().ReservedEntryCalled(4); }
void WINAPI ReservedEntry5() { Host().ReservedEntryCalled(5); }

}  // namespace

std::vector<BYTE> TextBytes(std::u16string_view text) {
  // One zeroed unit more than the text holds gives the NUL: "Path" makes 10 bytes.
  std::vector<BYTE> bytes((text.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
  return bytes;
}

bool NoCaseLess::operator()(std::u16string_view a,
                            std::u16string_view b) const {
  // Path and PATH compare as equal, and a text sorts before a longer one that begins with it.
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char16_t x, char16_t y) { return Folded(x) < Folded(y); });
}

// Hosts nest: the new one takes the calls, and its destructor hands them back to the one before.
// They must be destroyed in reverse order, on the thread that made them.
RecordingHost::RecordingHost() : previous(activeHost) { activeHost = this; }

RecordingHost::~RecordingHost() { activeHost = previous; }

RecordingHost* RecordingHost::Active() { return activeHost; }

HostRegistryTable RecordingHost::Table() {
  // The functions are bound to no particular host: a call goes to whichever is active when it is
  // made, even if the table came from an outer one.
  return {CreateKeyEntry, OpenKeyEntry,   SetValueEntry, QueryValueEntry,
          ReservedEntry4, ReservedEntry5, CloseKeyEntry};
}

void RecordingHost::Fail(HostEntry entry, std::size_t occurrence,
                         LSTATUS result) {
  // The caller's cells stay as they were; only the result is forced.
  scripts.push_back({entry, occurrence, ScriptKind::Fail, result, 0, 0, {}});
}

void RecordingHost::FailWritingKey(HostEntry entry, std::size_t occurrence,
                                   LSTATUS result) {
  scripts.push_back(
      {entry, occurrence, ScriptKind::FailWritingKey, result, 0, 0, {}});
}

void RecordingHost::SucceedWithNullKey(HostEntry entry,
                                       std::size_t occurrence) {
  // The status is 0, so the null in the result cell is the only sign that there is no key.
  scripts.push_back({entry, occurrence, ScriptKind::NullKey, 0, 0, 0, {}});
}

void RecordingHost::AnswerRead(std::size_t occurrence, DWORD type, DWORD size,
                               std::vector<BYTE> bytes) {
  // size is what the caller is told and need not equal bytes.size(), so a read can claim more or
  // fewer bytes than it delivers.
  scripts.push_back({HostEntry::QueryValue, occurrence, ScriptKind::Read, 0,
                     type, size, std::move(bytes)});
}

void RecordingHost::PutValue(std::u16string_view keyPath,
                             std::u16string_view valueName, StoredValue value) {
  // Creates the key if it is missing but, unlike CreateKey, not the keys above it. A value already
  // under that name is replaced.
  keys[std::u16string(keyPath)][std::u16string(valueName)] = std::move(value);
}

std::optional<StoredValue> RecordingHost::Value(
    std::u16string_view keyPath, std::u16string_view valueName) const {
  const auto key = keys.find(keyPath);
  if (key == keys.end()) {
    return std::nullopt;
  }
  const auto value = key->second.find(valueName);
  if (value == key->second.end()) {
    return std::nullopt;
  }
  return value->second;
}

bool RecordingHost::KeyExists(std::u16string_view keyPath) const {
  return keys.find(keyPath) != keys.end();
}

void RecordingHost::RecordShellNotify(LONG eventId, UINT flags, LPCVOID item1,
                                      LPCVOID item2) {
  // Shares the list with the registry calls, so the log also shows the order between the two.
  calls.push_back(DescribeShellNotify(eventId, flags, item1, item2));
}

const RecordingHost::Script* RecordingHost::NextScript(HostEntry entry) {
  // Each call counts, scripted or not. With the counter at 2, this call matches occurrence 2 and
  // leaves 3 for the next.
  const std::size_t call = callCounts[entry]++;
  // The first match in the order of adding wins, and scripts are not used up, so a kEveryCall
  // script hides later ones for the same entry.
  for (const Script& script : scripts) {
    if (script.entry == entry &&
        (script.occurrence == kEveryCall || script.occurrence == call)) {
      return &script;
    }
  }
  return nullptr;
}

HKEY RecordingHost::HandOutKey(std::u16string path, REGSAM access) {
  const std::uintptr_t handle = nextKey;
  // Values are not reused: after 0x1004 comes 0x1008, so a closed handle is not mistaken for a
  // newer key.
  nextKey += 4;
  openKeys[handle] = {std::move(path), access};
  // A peak: closing keys does not lower it.
  mostKeysOpen = std::max(mostKeysOpen, openKeys.size());
  return reinterpret_cast<HKEY>(handle);
}

const RecordingHost::KeyInUse* RecordingHost::FindOpenKey(HKEY key) const {
  const auto found = openKeys.find(reinterpret_cast<std::uintptr_t>(key));
  return found == openKeys.end() ? nullptr : &found->second;
}

LSTATUS RecordingHost::CreateKey(HKEY root, LPCWSTR subKey, DWORD reserved,
                                 LPWSTR keyClass, DWORD options, REGSAM access,
                                 LPSECURITY_ATTRIBUTES security, PHKEY result,
                                 LPDWORD disposition) {
  const HKEY onEntry = result != nullptr ? *result : nullptr;
  LSTATUS status = 0;
  if (const Script* script = NextScript(HostEntry::CreateKey)) {
    status = script->result;
    if (script->kind == ScriptKind::FailWritingKey) {
      *result = reinterpret_cast<HKEY>(kStrayKey);
    } else if (script->kind == ScriptKind::NullKey) {
      *result = nullptr;
    }
  } else if (root != HKEY_LOCAL_MACHINE) {
    status = kInvalidHandle;
  } else if (subKey == nullptr || result == nullptr) {
    status = kInvalidParameter;
  } else {
    const std::u16string path(View(subKey));
    const bool existed = KeyExists(path);
    // Like the registry, creating a key creates the keys above it.
    for (std::size_t end = path.find(u'\\'); end != std::u16string::npos;
         end = path.find(u'\\', end + 1)) {
      keys.try_emplace(path.substr(0, end));
    }
    keys.try_emplace(path);
    if (disposition != nullptr) {
      *disposition = existed ? kOpenedExistingKey : kCreatedNewKey;
    }
    *result = HandOutKey(path, access);
  }
  calls.push_back(DescribeCreateKey(root, subKey, reserved, keyClass, options,
                                    access, security, result, onEntry,
                                    disposition, status));
  return status;
}

LSTATUS RecordingHost::OpenKey(HKEY root, LPCWSTR subKey, DWORD options,
                               REGSAM access, PHKEY result) {
  const HKEY onEntry = result != nullptr ? *result : nullptr;
  LSTATUS status = 0;
  if (const Script* script = NextScript(HostEntry::OpenKey)) {
    status = script->result;
    if (script->kind == ScriptKind::FailWritingKey) {
      *result = reinterpret_cast<HKEY>(kStrayKey);
    } else if (script->kind == ScriptKind::NullKey) {
      *result = nullptr;
    }
  } else if (root != HKEY_LOCAL_MACHINE) {
    status = kInvalidHandle;
  } else if (subKey == nullptr || result == nullptr) {
    status = kInvalidParameter;
  } else if (!KeyExists(View(subKey))) {
    status = kFileNotFound;
  } else {
    *result = HandOutKey(std::u16string(View(subKey)), access);
  }
  calls.push_back(
      DescribeOpenKey(root, subKey, options, access, result, onEntry, status));
  return status;
}

LSTATUS RecordingHost::SetValue(HKEY key, LPCWSTR valueName, DWORD reserved,
                                DWORD type, const BYTE* data, DWORD size) {
  LSTATUS status = 0;
  const KeyInUse* open = FindOpenKey(key);
  if (const Script* script = NextScript(HostEntry::SetValue)) {
    status = script->result;
  } else if (open == nullptr) {
    status = kInvalidHandle;
  } else if ((open->access & kSetValueRight) == 0) {
    // The access given when the key was opened decides: 0x20019 lacks the bit 0x0002 and ends
    // here, 0x2001b has it.
    status = kAccessDenied;
  } else if (valueName == nullptr || (data == nullptr && size != 0)) {
    status = kInvalidParameter;
  } else {
    // Null data with size 0 gets this far and stores an empty value.
    PutValue(open->path, View(valueName),
             {type, std::vector<BYTE>(data, data + size)});
  }
  calls.push_back(
      DescribeSetValue(key, valueName, reserved, type, data, size, status));
  return status;
}

LSTATUS RecordingHost::QueryValue(HKEY key, LPCWSTR valueName, LPDWORD reserved,
                                  LPDWORD type, LPBYTE data, LPDWORD size) {
  // Both cells are overwritten below, so their contents are kept for the log. The size is also the
  // room in data; a null cell counts as no room.
  const DWORD typeOnEntry = type != nullptr ? *type : 0;
  const DWORD sizeOnEntry = size != nullptr ? *size : 0;
  LSTATUS status = 0;
  const KeyInUse* open = FindOpenKey(key);
  // Takes precedence over the handle check, so a scripted read succeeds even on a handle that is
  // not open.
  const Script* script = NextScript(HostEntry::QueryValue);
  if (script != nullptr && script->kind == ScriptKind::Fail) {
    status = script->result;
  } else if (script != nullptr) {
    // A scripted read: no more bytes than the caller made room for.
    const std::size_t room =
        std::min<std::size_t>(script->bytes.size(), sizeOnEntry);
    // With 12 scripted bytes and room for 8, 8 are copied, and the status still stays 0.
    if (data != nullptr && room != 0) {
      std::memcpy(data, script->bytes.data(), room);
    }
    if (type != nullptr) {
      *type = script->type;
    }
    if (size != nullptr) {
      *size = script->size;
    }
  } else if (open == nullptr) {
    status = kInvalidHandle;
  } else if ((open->access & kQueryValueRight) == 0) {
    status = kAccessDenied;
  } else if (reserved != nullptr || (data != nullptr && size == nullptr)) {
    status = kInvalidParameter;
  } else if (const auto value = Value(open->path, View(valueName));
             !value.has_value()) {
    status = kFileNotFound;
  } else {
    const auto length = static_cast<DWORD>(value->bytes.size());
    // Null data asks only for the type and size, and succeeds. With 12 bytes stored and room for
    // 8, nothing is copied and the status is kMoreData, but the cells are still set below, so the
    // caller learns that it needs 12.
    if (data != nullptr && length > sizeOnEntry) {
      status = kMoreData;
    } else if (data != nullptr && length != 0) {
      std::memcpy(data, value->bytes.data(), length);
    }
    if (type != nullptr) {
      *type = value->type;
    }
    if (size != nullptr) {
      *size = length;
    }
  }
  calls.push_back(DescribeQueryValue(key, valueName, reserved, type,
                                     typeOnEntry, data, size, sizeOnEntry,
                                     status));
  return status;
}

LSTATUS RecordingHost::CloseKey(HKEY key) {
  LSTATUS status = 0;
  // Erased before a script is looked for, so a close scripted to fail still ends the handle.
  const bool wasOpen =
      openKeys.erase(reinterpret_cast<std::uintptr_t>(key)) != 0;
  if (const Script* script = NextScript(HostEntry::CloseKey)) {
    status = script->result;
  } else if (!wasOpen) {
    status = kInvalidHandle;
  }
  // Counted apart from the status, so a script cannot hide a second close of the same handle.
  if (!wasOpen) {
    ++badCloses;
  }
  calls.push_back(DescribeCloseKey(key, status));
  return status;
}

void RecordingHost::ReservedEntryCalled(int position) {
  // Nothing but the log shows such a call, as "Reserved4()" for position 4.
  calls.push_back("Reserved" + std::to_string(position) + "()");
}

}  // namespace velmora
