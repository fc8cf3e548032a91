// A PE32 or PE32+ image read from its file as it ships, not as the loader maps
// it: its headers, data directories, sections, imports and exports.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

class PeFile {
 public:
  // Reads the whole file at path.
  explicit PeFile(const std::wstring& path);

  // Whether the file could be read and is longer than a DOS header.
  bool Loaded() const;

  // The headers of a PE32 image; of a PE32+ image, the signature, the file
  // header and the optional header's fields up to its image base are the same
  // as a PE32 image's, and Headers64() gives the rest.
  const IMAGE_NT_HEADERS32& Headers() const;
  const IMAGE_NT_HEADERS64& Headers64() const;

  // Whether the optional header is a PE32+ one (64-bit Windows).
  bool IsPe32Plus() const;

  // The optional header's DllCharacteristics, of either kind of image.
  WORD DllCharacteristics() const;

  // The data directory at index (IMAGE_DIRECTORY_ENTRY_...), of either kind
  // of image.
  const IMAGE_DATA_DIRECTORY& Directory(int index) const;

  // The section headers, in the order the file lists them.
  std::vector<IMAGE_SECTION_HEADER> Sections() const;

  // The import descriptors, up to the null one that ends them.
  std::vector<IMAGE_IMPORT_DESCRIPTOR> Imports() const;

  // The name of the module that descriptor imports from, in lower case: the
  // loader matches module names ignoring case.
  std::string ModuleName(const IMAGE_IMPORT_DESCRIPTOR& descriptor) const;

  // The names of the functions that descriptor imports by name, in the order
  // of its lookup table (32- or 64-bit entries, as the image is).
  std::vector<std::string> ImportedNames(
      const IMAGE_IMPORT_DESCRIPTOR& descriptor) const;

  // Each name that the export table lists, with its ordinal (the table's
  // base added); none when the image has no export table.
  std::map<std::string, DWORD> NamedExports() const;

  // The file offset of a relative virtual address; a test failure, and 0,
  // when no section holds it.
  DWORD Offset(DWORD rva) const;

  // The T at a file offset; reading past the end is a test failure.
  template <typename T>
  const T& At(DWORD offset) const {
    EXPECT_LE(offset + sizeof(T), bytes.size());
    return *reinterpret_cast<const T*>(bytes.data() + offset);
  }

  // The NUL-terminated text at a relative virtual address.
  std::string Text(DWORD rva) const;

 private:
  std::vector<unsigned char> bytes;
};
