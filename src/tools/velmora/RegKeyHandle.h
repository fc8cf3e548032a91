// RegKeyHandle owns one registry key that the host created or opened for the
// library, and gives it back through the host's CloseKey exactly once.
#pragma once

#include <velmora.h>

#include <cstddef>
#include <string>

namespace velmora {

class RegKeyHandle {
 public:
  // Room for string data in one read: 2048 bytes, 1024 code units.
  static constexpr DWORD kStringBufferBytes = 2048;
  static constexpr std::size_t kStringBufferUnits = 1024;

  // A handle that holds no key.
  RegKeyHandle() = default;
  // Closes the held key, also while an exception passes.
  ~RegKeyHandle();

  RegKeyHandle(const RegKeyHandle&) = delete;
  RegKeyHandle& operator=(const RegKeyHandle&) = delete;

  // The cell that the host's CreateKey or OpenKey writes the new key into.
  // Call only on a handle that holds no key; after a failed create or open,
  // call Forget.
  HKEY* KeyCell() { return &key; }

  // Drops whatever a failed create or open left in the key cell, without
  // giving it to CloseKey: the host owns no such key.
  void Forget() { key = nullptr; }

  // The held key, or null.
  HKEY Key() const { return key; }

  // Replaces result with the text of the REG_SZ or REG_EXPAND_SZ (expanded)
  // value valueName and returns true. Returns false, and leaves result as it
  // was, when no key is held, the read fails, the value has another type, its
  // data is over 2048 bytes, or its expansion fails or needs over 1024 code
  // units with its NUL. The text ends at the first NUL within the bytes that
  // the host reported, and never reaches past them or the buffer, whatever
  // size the host reports.
  bool ReadStringValue(const char16_t* valueName, std::u16string& result) const;

  // Stores the 4-byte REG_DWORD or REG_BINARY value valueName in result
  // (little-endian) and returns true. Returns false, and leaves result as it
  // was, when no key is held, the read fails, or the value has another type or
  // size.
  bool ReadDwordValue(const char16_t* valueName, DWORD& result) const;

  // Writes text as the REG_SZ value valueName, (length + 1) * 2 bytes with its
  // NUL. Returns true when the host reported success; false when it did not or
  // no key is held (the host is then not called).
  bool WriteStringValue(const char16_t* valueName, const char16_t* text) const;

  // Gives the held key back through CloseKey and holds none; does nothing when
  // no key is held.
  void Close();

 private:
  HKEY key = nullptr;
};

}  // namespace velmora
