// velmora.dll as a file: what kind of image it is, what it exports and what it
// imports. The DLL is the one beside the test, as built, or the one that
// VELMORA_DLL names: the install tree's run checks the stripped copy it ships.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <set>
#include <string>

#include "BesideThisProgram.h"
#include "PeFile.h"

namespace {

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
  const std::map<std::string, DWORD> expected = {
      {"ExtInit", 1}, {"ExtSet", 2}, {"ExtShut", 3}};
  EXPECT_EQ(dll.NamedExports(), expected);
  // No export by ordinal alone: every address in the table has a name.
  DWORD addresses = 0;
  for (DWORD i = 0; i < exports.NumberOfFunctions; ++i) {
    addresses += dll.At<DWORD>(dll.Offset(exports.AddressOfFunctions) +
                               i * sizeof(DWORD)) != 0;
  }
  EXPECT_EQ(addresses, expected.size());
}

TEST_F(VelmoraDllImageTest, ImportsNoRegistryFunctionAndNoRuntimeDll) {
  const std::set<std::string> allowed = {"kernel32.dll", "shell32.dll",
                                         "msvcrt.dll"};
  std::set<std::string> modules;
  for (const IMAGE_IMPORT_DESCRIPTOR& descriptor : dll.Imports()) {
    const std::string module = dll.ModuleName(descriptor);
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
