// RecordingHost: a host for velmora kept entirely in memory. Behind the seven
// entries of its HostRegistryTable stands a small registry (keys below
// HKEY_LOCAL_MACHINE, their values, access rights per open key); every call is
// logged with its arguments and result, in order, and any call can be scripted
// to answer otherwise. Tests of the library, tests of the DLL and the
// reference host's dry run share it.
//
// The table's entries are plain functions with no context, so they reach the
// host that is active on the calling thread: constructing a RecordingHost
// makes it active there until it is destroyed. Separate threads may each run
// their own host at once.
#pragma once

#include <velmora.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class HostEntry { CreateKey, OpenKey, SetValue, QueryValue, CloseKey };

// One registry value as the host stores it.
struct StoredValue {
  DWORD type = 0;
  std::vector<BYTE> bytes;

  bool operator==(const StoredValue&) const = default;
};

// The bytes of text and its NUL, as a REG_SZ or REG_EXPAND_SZ value holds them.
std::vector<BYTE> TextBytes(std::u16string_view text);

// Orders registry names as Windows compares them: ASCII letters without regard
// to case.
struct NoCaseLess {
  bool operator()(std::u16string_view a, std::u16string_view b) const;
  using is_transparent = void;
};
using RegistryValues = std::map<std::u16string, StoredValue, NoCaseLess>;
using RegistryKeys = std::map<std::u16string, RegistryValues, NoCaseLess>;

class RecordingHost {
 public:
  // Scripts that name this occurrence apply to every call of their entry.
  static constexpr std::size_t kEveryCall =
      std::numeric_limits<std::size_t>::max();
  // The key handles that a failed create or open writes when told to.
  static constexpr std::uintptr_t kStrayKey = 0xBAD0;

  RecordingHost();
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // The host active on the calling thread, or null.
  static RecordingHost* Active();

  // A table whose entries reach the active host. The fifth and sixth entries
  // log a call to themselves, which the library must never make.
  static HostRegistryTable Table();

  // Scripting. occurrence counts the calls of one entry from 0; kEveryCall
  // means all of them. Where several scripts match a call, the first given
  // wins. A scripted call still appears in the log.
  //
  // The call returns result without touching the registry; for CreateKey and
  // OpenKey, the result cell is left as it was.
  void Fail(HostEntry entry, std::size_t occurrence, LSTATUS result);
  // CreateKey or OpenKey returns result and writes kStrayKey into the result
  // cell, a key the library must drop without closing.
  void FailWritingKey(HostEntry entry, std::size_t occurrence, LSTATUS result);
  // CreateKey or OpenKey returns 0 and writes null into the result cell.
  void SucceedWithNullKey(HostEntry entry, std::size_t occurrence);
  // QueryValue returns 0 and writes type, size and the bytes (no more of them
  // than the size cell held on entry) in place of what the registry holds.
  void AnswerRead(std::size_t occurrence, DWORD type, DWORD size,
                  std::vector<BYTE> bytes);

  // The registry. Key paths are relative to HKEY_LOCAL_MACHINE; key paths and
  // value names compare without regard to the case of ASCII letters, as
  // Windows compares them. Windows folds other letters too (é, É); this host
  // does not, since every name that the library and the tests give it is
  // ASCII.
  void PutValue(std::u16string_view keyPath, std::u16string_view valueName,
                StoredValue value);
  std::optional<StoredValue> Value(std::u16string_view keyPath,
                                   std::u16string_view valueName) const;
  bool KeyExists(std::u16string_view keyPath) const;
  // Every key and its values, in key order.
  const RegistryKeys& Keys() const { return keys; }

  // The log: one line per call, in order, as HostCallText.h shows it. The
  // shell notification, when a test reports it with RecordShellNotify, appears
  // in the same log.
  const std::vector<std::string>& Calls() const { return calls; }
  void ClearCalls() { calls.clear(); }
  void RecordShellNotify(LONG eventId, UINT flags, LPCVOID item1,
                         LPCVOID item2);

  // Key bookkeeping: the keys handed out and not closed yet, the most that
  // were open at one moment, and CloseKey calls for keys that were not open
  // (null, never handed out, or closed already).
  std::size_t OpenKeyCount() const { return openKeys.size(); }
  std::size_t MostKeysOpen() const { return mostKeysOpen; }
  std::size_t BadCloses() const { return badCloses; }

  // The entries' work, reached through Table().
  LSTATUS CreateKey(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                    DWORD options, REGSAM access,
                    LPSECURITY_ATTRIBUTES security, PHKEY result,
                    LPDWORD disposition);
  LSTATUS OpenKey(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access,
                  PHKEY result);
  LSTATUS SetValue(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                   const BYTE* data, DWORD size);
  LSTATUS QueryValue(HKEY key, LPCWSTR valueName, LPDWORD reserved,
                     LPDWORD type, LPBYTE data, LPDWORD size);
  LSTATUS CloseKey(HKEY key);
  void ReservedEntryCalled(int position);

 private:
  enum class ScriptKind { Fail, FailWritingKey, NullKey, Read };
  struct Script {
    HostEntry entry;
    std::size_t occurrence;
    ScriptKind kind;
    LSTATUS result;
    DWORD type;
    DWORD size;
    std::vector<BYTE> bytes;
  };
  struct KeyInUse {
    std::u16string path;
    REGSAM access;
  };

  // The script for this call of entry, if any; counts the call.
  const Script* NextScript(HostEntry entry);
  HKEY HandOutKey(std::u16string path, REGSAM access);
  const KeyInUse* FindOpenKey(HKEY key) const;

  RecordingHost* previous;
  std::vector<Script> scripts;
  std::map<HostEntry, std::size_t> callCounts;
  RegistryKeys keys;
  std::map<std::uintptr_t, KeyInUse> openKeys;
  std::uintptr_t nextKey = 0x1000;
  std::size_t mostKeysOpen = 0;
  std::size_t badCloses = 0;
  std::vector<std::string> calls;
};

}  // namespace velmora
