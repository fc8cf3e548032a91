#include "KeyRemoval.h"

#include <shlobj.h>

#include <utility>

#include "CallFailures.h"
#include "HostCallText.h"
#include "StandardStream.h"
#include "SystemMessage.h"

namespace velmora {
namespace {

KeyRemoval Failed(const std::string& call, LSTATUS error) {
  return {KeyRemoval::Outcome::Failed,
          call + " failed: " + SystemMessage(static_cast<DWORD>(error)), error};
}

KeyRemoval LeftAlone(std::string detail) {
  return {KeyRemoval::Outcome::LeftAlone, std::move(detail)};
}

}  // namespace

bool SamePath(std::wstring_view registered, std::wstring_view path) {
  return CompareStringOrdinal(
             registered.data(), static_cast<int>(registered.size()),
             path.data(), static_cast<int>(path.size()), TRUE) == CSTR_EQUAL;
}

KeyRemoval RemoveKeyOf(HKEY root, REGSAM view, const std::wstring& keyPath,
                       const std::wstring& path, bool trace) {
  const auto print = [trace](const std::string& line) {
    if (trace) {
      StandardStream(STD_OUTPUT_HANDLE).WriteLine(line);
    }
  };
  const std::wstring name = KeyName(root, keyPath.c_str());
  HKEY key = nullptr;
  const REGSAM access = KEY_QUERY_VALUE | view;
  LSTATUS status = RegOpenKeyExW(root, keyPath.c_str(), 0, access, &key);
  print(
      DescribeOpenKey(root, keyPath.c_str(), 0, access, &key, nullptr, status));
  if (status == ERROR_FILE_NOT_FOUND) {
    return {KeyRemoval::Outcome::NoKey, ""};
  }
  if (status != ERROR_SUCCESS) {
    return Failed("OpenKey '" + Utf8(name) + "'", status);
  }
  // Room for the longest path the library takes, its NUL and one unit more,
  // so that a longer value cannot pass for it.
  wchar_t data[MAX_PATH + 1];
  DWORD type = 0;
  DWORD size = sizeof data;
  status = RegQueryValueExW(key, L"", nullptr, &type,
                            reinterpret_cast<BYTE*>(data), &size);
  print(DescribeQueryValue(key, L"", nullptr, &type, 0,
                           reinterpret_cast<BYTE*>(data), &size, sizeof data,
                           status));
  const LSTATUS closed = RegCloseKey(key);
  print(DescribeCloseKey(key, closed));
  if (status == ERROR_FILE_NOT_FOUND) {
    return LeftAlone("holds no default value");
  }
  if (status == ERROR_MORE_DATA) {
    return LeftAlone("registers a longer path instead");
  }
  if (status != ERROR_SUCCESS) {
    return Failed("QueryValue '' (the default value)", status);
  }
  std::wstring text(data, size / sizeof(wchar_t));
  if (!text.empty() && text.back() == L'\0') {
    text.pop_back();
  }
  if (type != REG_SZ) {
    return LeftAlone("holds a default value of type " + std::to_string(type));
  }
  if (!SamePath(text, path)) {
    return LeftAlone("registers '" + Utf8(text) + "' instead");
  }
  // The key is this registration, and goes with all it holds: an App Paths
  // key may have subkeys, and a key with subkeys cannot be deleted by itself.
  // Its contents go first, through a handle that may delete them, so that a
  // refusal of access leaves the key as it was.
  const REGSAM removal =
      DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | view;
  status = RegOpenKeyExW(root, keyPath.c_str(), 0, removal, &key);
  print(DescribeOpenKey(root, keyPath.c_str(), 0, removal, &key, nullptr,
                        status));
  if (status != ERROR_SUCCESS) {
    return Failed("OpenKey '" + Utf8(name) + "'", status);
  }
  status = RegDeleteTreeW(key, nullptr);
  print(DescribeDeleteTree(key, nullptr, status));
  print(DescribeCloseKey(key, RegCloseKey(key)));
  if (status != ERROR_SUCCESS) {
    return Failed("DeleteTree '" + Utf8(name) + "'", status);
  }
  status = RegDeleteKeyExW(root, keyPath.c_str(), view, 0);
  print(DescribeDeleteKey(root, keyPath.c_str(), view, 0, status));
  if (status != ERROR_SUCCESS) {
    return Failed("DeleteKey '" + Utf8(name) + "'", status);
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  print(
      DescribeShellNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr));
  return {KeyRemoval::Outcome::Removed, ""};
}

}  // namespace velmora
