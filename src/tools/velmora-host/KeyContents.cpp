#include "KeyContents.h"

#include <tuple>

#include "CallFailures.h"
#include "KeyRemoval.h"
#include "StandardStream.h"
#include "SystemMessage.h"
#include "TracedRegistry.h"

namespace velmora {
namespace {

// The value, nullopt when the key holds none, or the call's failure.
std::optional<StoredText> ReadValue(HKEY key, const wchar_t* name, bool trace,
                                    LSTATUS& status) {
  DWORD type = REG_NONE;
  std::wstring data;
  status = QueryValueTraced(key, name, type, data, trace);
  if (status != ERROR_SUCCESS) {
    return std::nullopt;
  }
  StoredText value{type, data};
  if (value.IsString()) {
    value.text.resize(data.find(L'\0') == std::wstring::npos
                          ? data.size()
                          : data.find(L'\0'));
  }
  return value;
}

KeyContents Failed(const std::string& call, LSTATUS status) {
  KeyContents contents;
  contents.state = KeyContents::State::Failed;
  contents.failure =
      call + " failed: " + SystemMessage(static_cast<DWORD>(status));
  contents.error = status;
  return contents;
}

}  // namespace

std::wstring StoredText::Expanded(const ShellEnvironment& shell) const {
  return type == REG_EXPAND_SZ ? shell.Expand(text) : text;
}

KeyContents ReadKeyContents(HKEY root, REGSAM view, const std::wstring& keyPath,
                            bool trace) {
  const std::string openKey =
      "OpenKey '" + Utf8(KeyName(root, keyPath.c_str())) + "'";
  HKEY key = nullptr;
  LSTATUS status = OpenKeyTraced(root, keyPath, REG_OPTION_OPEN_LINK,
                                 KEY_QUERY_VALUE | view, &key, trace);
  if (status == ERROR_FILE_NOT_FOUND) {
    return {};
  }
  if (status != ERROR_SUCCESS) {
    return Failed(openKey, status);
  }
  KeyContents contents;
  contents.linkTarget = LinkTarget(key, trace);
  CloseKeyTraced(key, trace);
  key = nullptr;
  status = OpenKeyTraced(root, keyPath, 0, KEY_QUERY_VALUE | view, &key, trace);
  if (status == ERROR_FILE_NOT_FOUND) {
    // A link that leads nowhere: there is nothing for the shell to read.
    return contents;
  }
  if (status != ERROR_SUCCESS) {
    return Failed(openKey, status);
  }
  contents.state = KeyContents::State::Read;
  for (const auto& [name, value, call] :
       {std::tuple{L"", &contents.defaultValue,
                   "QueryValue '' (the default value)"},
        std::tuple{L"Path", &contents.path, "QueryValue 'Path'"}}) {
    *value = ReadValue(key, name, trace, status);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      CloseKeyTraced(key, trace);
      return Failed(call, status);
    }
  }
  status = QueryInfoKeyTraced(key, contents.subKeys, contents.values, trace);
  CloseKeyTraced(key, trace);
  if (status != ERROR_SUCCESS) {
    return Failed("QueryInfoKey", status);
  }
  return contents;
}

std::string TypeName(DWORD type) {
  static const char* const kNames[] = {
      "REG_NONE",
      "REG_SZ",
      "REG_EXPAND_SZ",
      "REG_BINARY",
      "REG_DWORD",
      "REG_DWORD_BIG_ENDIAN",
      "REG_LINK",
      "REG_MULTI_SZ",
      "REG_RESOURCE_LIST",
      "REG_FULL_RESOURCE_DESCRIPTOR",
      "REG_RESOURCE_REQUIREMENTS_LIST",
      "REG_QWORD",
  };
  if (type < std::size(kNames)) {
    return kNames[type];
  }
  return "type " + std::to_string(type);
}

}  // namespace velmora
