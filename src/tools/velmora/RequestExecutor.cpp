#include "RequestExecutor.h"

#include "HostRegistryTable.h"
#include "RegKeyHandle.h"

namespace velmora {

void ApplyRequestList(const RegWriteRequestList& list) {
  for (const auto& request : list.All()) {
    ApplyRequest(*request);
  }
}

bool ApplyRequest(const RegWriteRequest& request) {
  EnsureKey(request.keyPath);
  if (request.isString) {
    return WriteValue(request.keyPath, request.valueName, true,
                      request.stringData, 0);
  }
  return WriteValue(request.keyPath, request.valueName, false, std::u16string(),
                    request.dwordData);
}

void EnsureKey(const std::u16string& keyPath) {
  RegKeyHandle handle;
  DWORD disposition = 0;
  if (StoredHostTable().CreateKey(HKEY_LOCAL_MACHINE, HostText(keyPath.c_str()),
                                  0, nullptr, 0, kKeyRead, nullptr,
                                  handle.KeyCell(), &disposition) != kSuccess) {
    handle.Forget();
  }
  handle.Close();
}

bool WriteValue(const std::u16string& keyPath, const std::u16string& valueName,
                bool isString, const std::u16string& text, DWORD dword) {
  RegKeyHandle handle;
  if (StoredHostTable().OpenKey(HKEY_LOCAL_MACHINE, HostText(keyPath.c_str()),
                                0, kKeyReadAndSetValue,
                                handle.KeyCell()) != kSuccess) {
    handle.Forget();
    return false;
  }
  if (handle.Key() == nullptr) {
    return false;
  }
  const HostRegistryTable& host = StoredHostTable();
  const bool present =
      host.QueryValue(handle.Key(), HostText(valueName.c_str()), nullptr,
                      nullptr, nullptr, nullptr) == kSuccess;
  DWORD dwordCell = 0;
  bool written = false;
  if (isString) {
    if (present) {
      std::u16string current;
      handle.ReadStringValue(valueName.c_str(), current);
    }
    written = handle.WriteStringValue(valueName.c_str(), text.c_str());
  } else {
    if (present) {
      handle.ReadDwordValue(valueName.c_str(), dwordCell);
    }
    dwordCell = dword;
    written =
        host.SetValue(handle.Key(), HostText(valueName.c_str()), 0, kRegDword,
                      reinterpret_cast<const BYTE*>(&dwordCell),
                      sizeof(dwordCell)) == kSuccess;
  }
  handle.Close();
  return written;
}

}  // namespace velmora
