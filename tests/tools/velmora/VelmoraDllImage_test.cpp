// velmora.dll as a file: what kind of image it is, what it exports and what it
// imports. The DLL is the one beside the test, as built, or the one that
// VELMORA_DLL names: the install tree's run checks the stripped copy it ships.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BesideThisProgram.h"

namespace {

class PeFile {
 public:
  explicit PeFile(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
  }

  bool Loaded() const { return bytes.size() > sizeof(IMAGE_DOS_HEADER); }

  const IMAGE_NT_HEADERS32& Headers() const {
    const auto& dos = At<IMAGE_DOS_HEADER>(0);
    return At<IMAGE_NT_HEADERS32>(static_cast<DWORD>(dos.e_lfanew));
  }

  const IMAGE_DATA_DIRECTORY& Directory(int index) const {
    return Headers().OptionalHeader.DataDirectory[index];
  }

  // The file offset of a relative virtual address.
  DWORD Offset(DWORD rva) const {
    const IMAGE_NT_HEADERS32& headers = Headers();
    const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
        reinterpret_cast<const char*>(&headers.OptionalHeader) +
        headers.FileHeader.SizeOfOptionalHeader);
    for (WORD i = 0; i < headers.FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER& section = sections[i];
      if (rva >= section.VirtualAddress &&
          rva < section.VirtualAddress + section.SizeOfRawData) {
        return rva - section.VirtualAddress + section.PointerToRawData;
      }
    }
    ADD_FAILURE() << "no section holds RVA " << rva;
    return 0;
  }

  template <typename T>
  const T& At(DWORD offset) const {
    EXPECT_LE(offset + sizeof(T), bytes.size());
    return *reinterpret_cast<const T*>(bytes.data() + offset);
  }

  std::string Text(DWORD rva) const {
    return reinterpret_cast<const char*>(bytes.data() + Offset(rva));
  }

 private:
  std::vector<unsigned char> bytes;
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::wstring DllUnderTest() {
  const DWORD size = GetEnvironmentVariableW(L"VELMORA_DLL", nullptr, 0);
  if (size == 0) {
    return BesideThisProgram(L"velmora.dll");
  }
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"VELMORA_DLL", path.data(), size));
  return path;
}

class VelmoraDllImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll.Loaded()) << "cannot read " << testing::PrintToString(path);
  }

  std::wstring path = DllUnderTest();
  PeFile dll{path};
};

TEST_F(VelmoraDllImageTest, IsAPe32I386DllWithAslrAndDep) {
  const IMAGE_NT_HEADERS32& headers = dll.Headers();
  EXPECT_EQ(headers.Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(headers.FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_NE(headers.FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
  EXPECT_EQ(headers.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  const WORD flags = headers.OptionalHeader.DllCharacteristics;
  EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, 0);
  EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, 0);
  // Without relocations the loader could not move it: ASLR in name only.
  EXPECT_NE(dll.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).Size, 0u);
}

TEST_F(VelmoraDllImageTest, ExportsExactlyTheEntryPointsByNameAtTheirOrdinals) {
  const IMAGE_DATA_DIRECTORY& directory =
      dll.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(directory.Size, 0u);
  const auto& exports =
      dll.At<IMAGE_EXPORT_DIRECTORY>(dll.Offset(directory.VirtualAddress));
  std::map<std::string, DWORD> named;
  for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
    const DWORD nameRva =
        dll.At<DWORD>(dll.Offset(exports.AddressOfNames) + i * sizeof(DWORD));
    const WORD index = dll.At<WORD>(dll.Offset(exports.AddressOfNameOrdinals) +
                                    i * sizeof(WORD));
    named[dll.Text(nameRva)] = exports.Base + index;
  }
  const std::map<std::string, DWORD> expected = {
      {"ExtInit", 1}, {"ExtSet", 2}, {"ExtShut", 3}};
  EXPECT_EQ(named, expected);
  // No export by ordinal alone: every address in the table has a name.
  DWORD addresses = 0;
  for (DWORD i = 0; i < exports.NumberOfFunctions; ++i) {
    addresses += dll.At<DWORD>(dll.Offset(exports.AddressOfFunctions) +
                               i * sizeof(DWORD)) != 0;
  }
  EXPECT_EQ(addresses, expected.size());
}

TEST_F(VelmoraDllImageTest, ImportsNoRegistryFunctionAndNoRuntimeDll) {
  const IMAGE_DATA_DIRECTORY& directory =
      dll.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  ASSERT_NE(directory.Size, 0u);
  const std::set<std::string> allowed = {"kernel32.dll", "shell32.dll",
                                         "msvcrt.dll"};
  std::set<std::string> modules;
  for (DWORD offset = dll.Offset(directory.VirtualAddress);;
       offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto& descriptor = dll.At<IMAGE_IMPORT_DESCRIPTOR>(offset);
    if (descriptor.Name == 0) {
      break;
    }
    const std::string module = Lower(dll.Text(descriptor.Name));
    modules.insert(module);
    EXPECT_TRUE(allowed.count(module)) << "imports from " << module;
    DWORD thunks = descriptor.OriginalFirstThunk != 0
                       ? descriptor.OriginalFirstThunk
                       : descriptor.FirstThunk;
    for (DWORD entry = dll.Offset(thunks);; entry += sizeof(DWORD)) {
      const DWORD thunk = dll.At<DWORD>(entry);
      if (thunk == 0) {
        break;
      }
      if ((thunk & IMAGE_ORDINAL_FLAG32) != 0) {
        continue;
      }
      const std::string function = dll.Text(thunk + sizeof(WORD));
      EXPECT_NE(function.rfind("Reg", 0), 0u)
          << module << " imports registry function " << function;
    }
  }
  EXPECT_TRUE(modules.count("kernel32.dll"));
  EXPECT_TRUE(modules.count("shell32.dll"));
}

}  // namespace
