#include "KeyRemoval.h"

#include <shlobj.h>

#include <functional>
#include <optional>
#include <utility>

#include "CallFailures.h"
#include "HostCallText.h"
#include "StandardStream.h"
#include "SystemMessage.h"

namespace velmora {
namespace {

using Print = std::function<void(const std::string&)>;

// Each call's line on standard output with trace, else nowhere.
Print Printer(bool trace) {
  return [trace](const std::string& line) {
    if (trace) {
      StandardStream(STD_OUTPUT_HANDLE).WriteLine(line);
    }
  };
}

KeyRemoval Failed(const std::string& call, LSTATUS error) {
  return {KeyRemoval::Outcome::Failed,
          call + " failed: " + SystemMessage(static_cast<DWORD>(error)), error};
}

KeyRemoval LeftAlone(std::string detail) {
  return {KeyRemoval::Outcome::LeftAlone, std::move(detail)};
}

// ntdll's NtDeleteKey (the Windows Driver Kit's ZwDeleteKey), which removes
// the key that a handle has open, and RtlNtStatusToDosError, which gives its
// NTSTATUS as a system error code. advapi32 removes a key only by its name,
// which the registry resolves again, through a link at its end; a handle
// opened with REG_OPTION_OPEN_LINK is the link or the key itself, whatever
// the name leads to by then. The SDK gives neither function an import
// library: both are found when first needed in ntdll.dll, which every
// process has loaded, so that velmora-host and the installers' DLLs, which
// link this in, import from the DLLs they imported from before and no other.
// Both use the system's calling convention; the handle is pointer-sized, the
// NTSTATUS a LONG and the error code a ULONG, on both architectures.
using NtDeleteKeyFunction = LONG(NTAPI*)(HANDLE key);
using RtlNtStatusToDosErrorFunction = ULONG(NTAPI*)(LONG status);

template <typename Function>
Function Ntdll(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// Removes the open key, which holds no subkeys, with its values; the result
// as a system error code.
LSTATUS DeleteOpenKey(HKEY key) {
  static const NtDeleteKeyFunction deleteKey =
      Ntdll<NtDeleteKeyFunction>("NtDeleteKey");
  static const RtlNtStatusToDosErrorFunction toError =
      Ntdll<RtlNtStatusToDosErrorFunction>("RtlNtStatusToDosError");
  if (deleteKey == nullptr || toError == nullptr) {
    return ERROR_PROC_NOT_FOUND;
  }
  const LONG status = deleteKey(key);
  return status == 0 ? ERROR_SUCCESS : static_cast<LSTATUS>(toError(status));
}

// One value as the removal rule reads it: the text of a REG_SZ value has
// room for the longest path the library takes, its NUL and one unit more, so
// that a longer value cannot pass for it (ERROR_MORE_DATA).
struct Value {
  LSTATUS status;
  DWORD type = 0;
  std::wstring text;
};

Value ReadValue(HKEY key, const wchar_t* name, const Print& print) {
  wchar_t data[MAX_PATH + 1];
  DWORD type = 0;
  DWORD size = sizeof data;
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &size);
  print(DescribeQueryValue(key, name, nullptr, &type, 0,
                           reinterpret_cast<BYTE*>(data), &size, sizeof data,
                           status));
  if (status != ERROR_SUCCESS) {
    return {status, 0, L""};
  }
  std::wstring text(data, size / sizeof(wchar_t));
  if (!text.empty() && text.back() == L'\0') {
    text.pop_back();
  }
  return {status, type, std::move(text)};
}

LSTATUS OpenKey(HKEY root, const std::wstring& subKey, DWORD options,
                REGSAM access, HKEY& key, const Print& print) {
  key = nullptr;
  const LSTATUS status =
      RegOpenKeyExW(root, subKey.c_str(), options, access, &key);
  print(DescribeOpenKey(root, subKey.c_str(), options, access, &key, nullptr,
                        status));
  return status;
}

void CloseKey(HKEY key, const Print& print) {
  print(DescribeCloseKey(key, RegCloseKey(key)));
}

// LinkTarget, each call printed.
std::wstring ReadLinkTarget(HKEY key, const Print& print) {
  std::wstring target(MAX_PATH, L'\0');
  while (true) {
    const DWORD room = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    DWORD size = room;
    DWORD type = REG_NONE;
    const LSTATUS status =
        RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type,
                         reinterpret_cast<BYTE*>(target.data()), &size);
    print(DescribeQueryValue(key, L"SymbolicLinkValue", nullptr, &type,
                             REG_NONE, reinterpret_cast<BYTE*>(target.data()),
                             &size, room, status));
    if (status == ERROR_MORE_DATA) {
      target.resize(size / sizeof(wchar_t) + 1);
      continue;
    }
    if (status != ERROR_SUCCESS || type != REG_LINK) {
      return L"";
    }
    // The target is written without a NUL; one written with it ends there.
    target.resize(size / sizeof(wchar_t));
    return target.substr(0, target.find(L'\0'));
  }
}

// What the rule makes of a key that is no link, read through key: Removed
// when it is the registration of path, else why not.
KeyRemoval Judge(HKEY key, const std::wstring& path, const Print& print) {
  const Value value = ReadValue(key, L"", print);
  if (value.status == ERROR_MORE_DATA) {
    return LeftAlone("registers a longer path instead");
  }
  if (value.status == ERROR_SUCCESS) {
    if (value.type != REG_SZ) {
      return LeftAlone("holds a default value of type " +
                       std::to_string(value.type));
    }
    if (!SamePath(value.text, path)) {
      return LeftAlone("registers '" + Utf8(value.text) + "' instead");
    }
    return {KeyRemoval::Outcome::Removed, ""};
  }
  if (value.status != ERROR_FILE_NOT_FOUND) {
    return Failed("QueryValue '' (the default value)", value.status);
  }
  // No default value: what a registration leaves when the key was removed
  // between its writes and made again by its write of Path, and nothing else,
  // is this registration's; anything more is another's.
  const std::optional<std::wstring> folder = FolderOf(path);
  if (!folder) {
    return LeftAlone("holds no default value");
  }
  const Value held = ReadValue(key, L"Path", print);
  DWORD subKeys = 0;
  DWORD values = 0;
  const LSTATUS counted =
      RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr,
                       nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  print(DescribeQueryInfoKey(key, subKeys, values, counted));
  if (held.status != ERROR_SUCCESS || held.type != REG_SZ ||
      !SamePath(held.text, *folder) || counted != ERROR_SUCCESS ||
      subKeys != 0 || values != 1) {
    return LeftAlone("holds no default value");
  }
  return {KeyRemoval::Outcome::Removed, ""};
}

// Removes the open key (named name), which holds no subkeys, with its values:
// Removed, or the call that failed.
KeyRemoval RemoveOpenKey(HKEY key, const std::string& name,
                         const Print& print) {
  const LSTATUS status = DeleteOpenKey(key);
  print(DescribeDeleteOpenKey(key, status));
  if (status != ERROR_SUCCESS) {
    return Failed("DeleteOpenKey '" + name + "'", status);
  }
  return {KeyRemoval::Outcome::Removed, ""};
}

// Removes the open key (named name) with all it holds, its subkeys first,
// each as itself: a subkey that is a link goes as the link, and what it leads
// to stays. Removed, or the call that failed.
KeyRemoval RemoveOpenTree(HKEY key, const std::string& name, REGSAM view,
                          const Print& print) {
  while (true) {
    wchar_t subName[256];
    DWORD length = std::size(subName);
    LSTATUS status = RegEnumKeyExW(key, 0, subName, &length, nullptr, nullptr,
                                   nullptr, nullptr);
    print(DescribeEnumKey(key, 0, subName, status));
    if (status == ERROR_NO_MORE_ITEMS) {
      return RemoveOpenKey(key, name, print);
    }
    if (status != ERROR_SUCCESS) {
      return Failed("EnumKey '" + name + "'", status);
    }
    const std::string subKeyName = name + "\\" + Utf8(subName);
    HKEY subKey = nullptr;
    status = OpenKey(key, subName, REG_OPTION_OPEN_LINK,
                     DELETE | KEY_ENUMERATE_SUB_KEYS | view, subKey, print);
    if (status != ERROR_SUCCESS) {
      return Failed("OpenKey '" + subKeyName + "'", status);
    }
    const KeyRemoval removal = RemoveOpenTree(subKey, subKeyName, view, print);
    CloseKey(subKey, print);
    if (removal.outcome != KeyRemoval::Outcome::Removed) {
      return removal;
    }
  }
}

void TellTheShell(const Print& print) {
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  print(
      DescribeShellNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr));
}

// A key that is a registry link to target: removed as the link when what the
// shell reads through it is the registration of path, else left alone.
KeyRemoval RemoveLink(HKEY root, REGSAM view, const std::wstring& keyPath,
                      const std::string& name, const std::wstring& path,
                      const std::wstring& target, const Print& print) {
  const std::string link = "is a registry link to '" + Utf8(target) + "'";
  HKEY key = nullptr;
  LSTATUS status =
      OpenKey(root, keyPath, 0, KEY_QUERY_VALUE | view, key, print);
  if (status == ERROR_FILE_NOT_FOUND) {
    return LeftAlone(link + ", which is not there");
  }
  if (status != ERROR_SUCCESS) {
    return Failed("OpenKey '" + name + "'", status);
  }
  const KeyRemoval through = Judge(key, path, print);
  CloseKey(key, print);
  if (through.outcome == KeyRemoval::Outcome::Failed) {
    return through;
  }
  if (through.outcome == KeyRemoval::Outcome::LeftAlone) {
    return LeftAlone(link + ", which " + through.detail);
  }
  // The link itself, opened again to be removed; it must still lead where
  // it did when it was judged.
  status = OpenKey(root, keyPath, REG_OPTION_OPEN_LINK,
                   DELETE | KEY_QUERY_VALUE | view, key, print);
  if (status != ERROR_SUCCESS) {
    return Failed("OpenKey '" + name + "'", status);
  }
  if (ReadLinkTarget(key, print) != target) {
    CloseKey(key, print);
    return LeftAlone("changed while it was being removed");
  }
  const KeyRemoval removal = RemoveOpenKey(key, name, print);
  CloseKey(key, print);
  if (removal.outcome != KeyRemoval::Outcome::Removed) {
    return removal;
  }
  TellTheShell(print);
  return {KeyRemoval::Outcome::Removed,
          link +
              "; the link is removed, and what it leads to is left as it "
              "was"};
}

}  // namespace

bool SamePath(std::wstring_view registered, std::wstring_view path) {
  return CompareStringOrdinal(
             registered.data(), static_cast<int>(registered.size()),
             path.data(), static_cast<int>(path.size()), TRUE) == CSTR_EQUAL;
}

std::optional<std::wstring> FolderOf(std::wstring_view path) {
  const std::size_t last = path.rfind(L'\\');
  if (last == std::wstring_view::npos) {
    return std::nullopt;
  }
  return std::wstring(path.substr(0, last));
}

std::wstring LinkTarget(HKEY key, bool trace) {
  return ReadLinkTarget(key, Printer(trace));
}

KeyRemoval RemoveKeyOf(HKEY root, REGSAM view, const std::wstring& keyPath,
                       const std::wstring& path, bool trace) {
  const Print print = Printer(trace);
  const std::string name = Utf8(KeyName(root, keyPath.c_str()));
  HKEY key = nullptr;
  LSTATUS status = OpenKey(root, keyPath, REG_OPTION_OPEN_LINK,
                           KEY_QUERY_VALUE | view, key, print);
  if (status == ERROR_FILE_NOT_FOUND) {
    return {KeyRemoval::Outcome::NoKey, ""};
  }
  if (status != ERROR_SUCCESS) {
    return Failed("OpenKey '" + name + "'", status);
  }
  std::wstring target = ReadLinkTarget(key, print);
  KeyRemoval judged = target.empty() ? Judge(key, path, print) : KeyRemoval{};
  CloseKey(key, print);
  if (!target.empty()) {
    return RemoveLink(root, view, keyPath, name, path, target, print);
  }
  if (judged.outcome != KeyRemoval::Outcome::Removed) {
    return judged;
  }
  // The key is this registration, and goes with all it holds: an App Paths
  // key may have subkeys, and a key with subkeys cannot be removed by itself.
  // It is opened again to be removed, as itself, and judged again through
  // that handle, so that what is removed is what was judged.
  status = OpenKey(root, keyPath, REG_OPTION_OPEN_LINK,
                   DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | view,
                   key, print);
  if (status != ERROR_SUCCESS) {
    return Failed("OpenKey '" + name + "'", status);
  }
  target = ReadLinkTarget(key, print);
  judged = target.empty() ? Judge(key, path, print)
                          : LeftAlone(
                                "changed while it was being removed: it is a "
                                "registry link to '" +
                                Utf8(target) + "' now");
  if (judged.outcome == KeyRemoval::Outcome::Removed) {
    judged = RemoveOpenTree(key, name, view, print);
  }
  CloseKey(key, print);
  if (judged.outcome == KeyRemoval::Outcome::Removed) {
    TellTheShell(print);
  }
  return judged;
}

}  // namespace velmora
