#include "RefusingKey.h"

#include <gtest/gtest.h>
// After windows.h, which it needs.
#include <sddl.h>

#include "AppPathsKeys.h"

RefusingKey::RefusingKey(const std::optional<std::wstring>& defaultValue,
                         HKEY root) {
  EXPECT_EQ(RegCreateKeyExW(root, AppPathsKeyPath(L"pavex6.exe").c_str(), 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (defaultValue) {
    EXPECT_EQ(
        RegSetValueExW(key, L"", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(defaultValue->c_str()),
                       static_cast<DWORD>((defaultValue->size() + 1) * 2)),
        ERROR_SUCCESS);
  }
  SetDacl(L"D:");
}

RefusingKey::~RefusingKey() {
  SetDacl(L"D:(A;;KA;;;WD)");
  RegCloseKey(key);
}

std::vector<std::wstring> RefusingKey::ValueNames() const {
  std::vector<std::wstring> names;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS) {
      return names;
    }
    names.emplace_back(name, length);
  }
}

void RefusingKey::SetDacl(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      sddl, SDDL_REVISION_1, &descriptor, nullptr));
  EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor),
            ERROR_SUCCESS);
  LocalFree(descriptor);
}
