#include "AppPathsKeys.h"

#include <gtest/gtest.h>

#include "HostCallText.h"

namespace {

const std::wstring kAppPaths =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

}  // namespace

std::wstring AppPathsKeyPath(const std::wstring& exeName) {
  return kAppPaths + L"\\" + exeName;
}

std::optional<std::pair<DWORD, std::wstring>> AppPathsStoredValue(
    HKEY root, const std::wstring& exeName, const wchar_t* valueName,
    REGSAM view) {
  HKEY key;
  if (RegOpenKeyExW(root, AppPathsKeyPath(exeName).c_str(), 0,
                    KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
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
  HKEY appPaths;
  LSTATUS status = RegOpenKeyExW(root, kAppPaths.c_str(), 0,
                                 KEY_ALL_ACCESS | view, &appPaths);
  if (status == ERROR_SUCCESS) {
    status = RegDeleteTreeW(appPaths, exeName.c_str());
    RegCloseKey(appPaths);
  }
  return status;
}
