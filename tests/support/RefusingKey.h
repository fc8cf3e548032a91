// The pavex6.exe key, machine-wide or per user, made by a test and given an
// empty DACL, which refuses every access to everyone, as HKEY_LOCAL_MACHINE
// refuses writes to a process without elevation. The handle kept here was
// opened before, so the test still reads the key through it, and gives the
// key back its access when this ends.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

class RefusingKey {
 public:
  // The key under root, made with defaultValue as its REG_SZ default value
  // when given.
  explicit RefusingKey(const std::optional<std::wstring>& defaultValue,
                       HKEY root = HKEY_LOCAL_MACHINE);
  ~RefusingKey();
  RefusingKey(const RefusingKey&) = delete;
  RefusingKey& operator=(const RefusingKey&) = delete;

  // The key's value names, as the registry holds them now.
  std::vector<std::wstring> ValueNames() const;

 private:
  void SetDacl(const wchar_t* sddl);

  HKEY key = nullptr;
};
