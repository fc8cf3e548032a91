#include "AppPathsKeys.h"

#include <gtest/gtest.h>

#include "HostCallText.h"

namespace {

const std::wstring kAppPaths =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// subKey's value as stored, opened with options in view: its type and its
// data as UTF-16 code units; nullopt when there is no such key or value.
std::optional<std::pair<DWORD, std::wstring>> StoredValue(
    HKEY root, const std::wstring& subKey, DWORD options,
    const wchar_t* valueName, REGSAM view) {
  HKEY key;
  if (RegOpenKeyExW(root, subKey.c_str(), options, KEY_QUERY_VALUE | view,
                    &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  wchar_t data[1024];
  DWORD size = sizeof data;
  DWORD type = REG_NONE;
  const LSTATUS status = RegQueryValueExW(key, valueName, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::pair{type, std::wstring(data, size / sizeof(wchar_t))};
}

// ntdll's NtDeleteKey, which removes the key that a handle has open, a
// registry link among them; found when needed, as no import library names
// it.
LONG NtDeleteKeyOf(HKEY key) {
  using NtDeleteKeyFunction = LONG(NTAPI*)(HANDLE);
  static const auto deleteKey =
      reinterpret_cast<NtDeleteKeyFunction>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
  return deleteKey(key);
}

}  // namespace

std::wstring AppPathsKeyPath(const std::wstring& exeName) {
  return kAppPaths + L"\\" + exeName;
}

std::optional<std::pair<DWORD, std::wstring>> AppPathsStoredValue(
    HKEY root, const std::wstring& exeName, const wchar_t* valueName,
    REGSAM view) {
  return StoredValue(root, AppPathsKeyPath(exeName), 0, valueName, view);
}

std::optional<std::wstring> AppPathsValue(HKEY root,
                                          const std::wstring& exeName,
                                          const wchar_t* valueName,
                                          REGSAM view) {
  std::optional<std::pair<DWORD, std::wstring>> value =
      AppPathsStoredValue(root, exeName, valueName, view);
  if (!value) {
    return std::nullopt;
  }
  auto& [type, text] = *value;
  if (type != REG_SZ) {
    ADD_FAILURE() << velmora::Printable(exeName) << " value '"
                  << velmora::Printable(valueName) << "' is of type " << type
                  << ", not REG_SZ";
    return std::nullopt;
  }
  // The text without the NUL that ends it.
  if (!text.empty() && text.back() == L'\0') {
    text.pop_back();
  }
  return text;
}

bool AppPathsKeyExists(HKEY root, const std::wstring& exeName, REGSAM view) {
  HKEY key;
  if (RegOpenKeyExW(root, AppPathsKeyPath(exeName).c_str(), 0,
                    KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

::testing::AssertionResult NoAppPathsKey(HKEY root, const std::wstring& exeName,
                                         REGSAM view) {
  if (!AppPathsKeyExists(root, exeName, view)) {
    return ::testing::AssertionSuccess();
  }
  const std::optional<std::wstring> path =
      AppPathsValue(root, exeName, L"", view);
  return ::testing::AssertionFailure()
         << velmora::Printable(exeName) << " has a key, registering "
         << (path ? "'" + velmora::Printable(*path) + "'"
                  : std::string("nothing"));
}

void PutAppPathsValue(HKEY root, const std::wstring& exeName,
                      const wchar_t* valueName, DWORD type,
                      const std::wstring& data, REGSAM view) {
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyExW(root, AppPathsKeyPath(exeName).c_str(), 0, nullptr, 0,
                      KEY_SET_VALUE | view, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, valueName, 0, type,
                            reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  EXPECT_EQ(status, ERROR_SUCCESS)
      << "writing " << velmora::Printable(exeName) << " value '"
      << velmora::Printable(valueName) << "'";
}

LSTATUS RemoveAppPathsKey(HKEY root, const std::wstring& exeName, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, AppPathsKeyPath(exeName).c_str(),
                    REG_OPTION_OPEN_LINK, DELETE | KEY_QUERY_VALUE | view,
                    &key) == ERROR_SUCCESS) {
    const bool link =
        RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, nullptr, nullptr,
                         nullptr) == ERROR_SUCCESS;
    // A link is removed by its handle; removing it by name would follow it.
    const LONG deleted = link ? NtDeleteKeyOf(key) : 0;
    RegCloseKey(key);
    if (link) {
      return deleted == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }
  }
  HKEY appPaths;
  LSTATUS status = RegOpenKeyExW(root, kAppPaths.c_str(), 0,
                                 KEY_ALL_ACCESS | view, &appPaths);
  if (status == ERROR_SUCCESS) {
    status = RegDeleteTreeW(appPaths, exeName.c_str());
    RegCloseKey(appPaths);
  }
  return status;
}

void MakeAppPathsLink(const std::wstring& exeName, const std::wstring& target,
                      REGSAM view) {
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, exeName, view);
  HKEY link = nullptr;
  LSTATUS status = RegCreateKeyExW(
      HKEY_LOCAL_MACHINE, AppPathsKeyPath(exeName).c_str(), 0, nullptr,
      REG_OPTION_CREATE_LINK, KEY_SET_VALUE | KEY_CREATE_LINK | view, nullptr,
      &link, nullptr);
  if (status == ERROR_SUCCESS) {
    status =
        RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                       reinterpret_cast<const BYTE*>(target.data()),
                       static_cast<DWORD>(target.size() * sizeof(wchar_t)));
    RegCloseKey(link);
  }
  EXPECT_EQ(status, ERROR_SUCCESS)
      << "making " << velmora::Printable(exeName) << " a link to "
      << velmora::Printable(target);
}

std::optional<std::wstring> AppPathsLinkTarget(const std::wstring& exeName,
                                               REGSAM view) {
  const auto stored =
      StoredValue(HKEY_LOCAL_MACHINE, AppPathsKeyPath(exeName),
                  REG_OPTION_OPEN_LINK, L"SymbolicLinkValue", view);
  if (!stored || stored->first != REG_LINK) {
    return std::nullopt;
  }
  return stored->second;
}

namespace {

const wchar_t* const kLinkTargetPath = L"SOFTWARE\\VelmoraLinkTarget";
constexpr REGSAM kLinkTargetView = KEY_WOW64_64KEY;

}  // namespace

void PutLinkTargetValue(const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLinkTargetPath, 0, nullptr, 0,
                      KEY_SET_VALUE | kLinkTargetView, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(
        key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  EXPECT_EQ(status, ERROR_SUCCESS)
      << "writing the link target's value '" << velmora::Printable(name) << "'";
}

std::optional<std::wstring> LinkTargetValue(const wchar_t* name) {
  const auto stored = StoredValue(HKEY_LOCAL_MACHINE, kLinkTargetPath, 0, name,
                                  kLinkTargetView);
  if (!stored || stored->first != REG_SZ || stored->second.empty()) {
    return std::nullopt;
  }
  return stored->second.substr(0, stored->second.size() - 1);
}

void RemoveLinkTarget() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLinkTargetPath, 0,
                    KEY_ALL_ACCESS | kLinkTargetView, &key) == ERROR_SUCCESS) {
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kLinkTargetPath, kLinkTargetView, 0);
  }
}
