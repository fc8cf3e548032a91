#include "PeFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

PeFile::PeFile(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(file), {});
}

bool PeFile::Loaded() const { return bytes.size() > sizeof(IMAGE_DOS_HEADER); }

const IMAGE_NT_HEADERS32& PeFile::Headers() const {
  const auto& dos = At<IMAGE_DOS_HEADER>(0);
  return At<IMAGE_NT_HEADERS32>(static_cast<DWORD>(dos.e_lfanew));
}

const IMAGE_NT_HEADERS64& PeFile::Headers64() const {
  const auto& dos = At<IMAGE_DOS_HEADER>(0);
  return At<IMAGE_NT_HEADERS64>(static_cast<DWORD>(dos.e_lfanew));
}

bool PeFile::IsPe32Plus() const {
  return Headers().OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
}

WORD PeFile::DllCharacteristics() const {
  return IsPe32Plus() ? Headers64().OptionalHeader.DllCharacteristics
                      : Headers().OptionalHeader.DllCharacteristics;
}

const IMAGE_DATA_DIRECTORY& PeFile::Directory(int index) const {
  return IsPe32Plus() ? Headers64().OptionalHeader.DataDirectory[index]
                      : Headers().OptionalHeader.DataDirectory[index];
}

std::vector<IMAGE_SECTION_HEADER> PeFile::Sections() const {
  const IMAGE_NT_HEADERS32& headers = Headers();
  const auto* first = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
      reinterpret_cast<const char*>(&headers.OptionalHeader) +
      headers.FileHeader.SizeOfOptionalHeader);
  return {first, first + headers.FileHeader.NumberOfSections};
}

std::vector<IMAGE_IMPORT_DESCRIPTOR> PeFile::Imports() const {
  std::vector<IMAGE_IMPORT_DESCRIPTOR> imports;
  const IMAGE_DATA_DIRECTORY& directory =
      Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  if (directory.Size == 0) {
    return imports;
  }
  for (DWORD offset = Offset(directory.VirtualAddress);;
       offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto& descriptor = At<IMAGE_IMPORT_DESCRIPTOR>(offset);
    if (descriptor.Name == 0) {
      return imports;
    }
    imports.push_back(descriptor);
  }
}

std::string PeFile::ModuleName(
    const IMAGE_IMPORT_DESCRIPTOR& descriptor) const {
  std::string name = Text(descriptor.Name);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return name;
}

std::vector<std::string> PeFile::ImportedNames(
    const IMAGE_IMPORT_DESCRIPTOR& descriptor) const {
  std::vector<std::string> names;
  const DWORD table = descriptor.OriginalFirstThunk != 0
                          ? descriptor.OriginalFirstThunk
                          : descriptor.FirstThunk;
  const bool wide = IsPe32Plus();
  const DWORD entrySize =
      wide ? DWORD{sizeof(ULONGLONG)} : DWORD{sizeof(DWORD)};
  for (DWORD entry = Offset(table);; entry += entrySize) {
    const ULONGLONG thunk = wide ? At<ULONGLONG>(entry) : At<DWORD>(entry);
    if (thunk == 0) {
      return names;
    }
    const bool byOrdinal = wide ? (thunk & IMAGE_ORDINAL_FLAG64) != 0
                                : (thunk & IMAGE_ORDINAL_FLAG32) != 0;
    if (!byOrdinal) {
      names.push_back(Text(static_cast<DWORD>(thunk) + DWORD{sizeof(WORD)}));
    }
  }
}

std::map<std::string, DWORD> PeFile::NamedExports() const {
  std::map<std::string, DWORD> named;
  const IMAGE_DATA_DIRECTORY& directory =
      Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (directory.Size == 0) {
    return named;
  }
  const auto& exports =
      At<IMAGE_EXPORT_DIRECTORY>(Offset(directory.VirtualAddress));
  for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
    const DWORD nameRva =
        At<DWORD>(Offset(exports.AddressOfNames) + i * DWORD{sizeof(DWORD)});
    const WORD index = At<WORD>(Offset(exports.AddressOfNameOrdinals) +
                                i * DWORD{sizeof(WORD)});
    named[Text(nameRva)] = exports.Base + index;
  }
  return named;
}

DWORD PeFile::Offset(DWORD rva) const {
  for (const IMAGE_SECTION_HEADER& section : Sections()) {
    if (rva >= section.VirtualAddress &&
        rva < section.VirtualAddress + section.SizeOfRawData) {
      return rva - section.VirtualAddress + section.PointerToRawData;
    }
  }
  ADD_FAILURE() << "no section holds RVA " << rva;
  return 0;
}

std::string PeFile::Text(DWORD rva) const {
  return reinterpret_cast<const char*>(bytes.data() + Offset(rva));
}
