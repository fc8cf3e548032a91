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

// The DLL of this build's architecture: a PE32 i386 image from the 32-bit
// build, a PE32+ x86-64 one from the 64-bit build, which may also be loaded
// above 4 GiB (high-entropy ASLR) and unwinds through its own exception
// directory (.pdata).
#if defined(_WIN64)
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD kMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD kMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
#endif

TEST_F(VelmoraDllImageTest, IsADllOfThisBuildsMachineWithAslrAndDep) {
  const IMAGE_NT_HEADERS32& headers = dll.Headers();
  EXPECT_EQ(headers.Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(headers.FileHeader.Machine, kMachine);
  EXPECT_NE(headers.FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
  EXPECT_EQ(headers.OptionalHeader.Magic, kMagic);
  const WORD flags = dll.DllCharacteristics();
  EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, 0);
  EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, 0);
  // Without relocations the loader could not move it: ASLR in name only.
  EXPECT_NE(dll.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).Size, 0u);
#if defined(_WIN64)
  EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA, 0);
  EXPECT_GT(dll.Headers64().OptionalHeader.ImageBase, 0xFFFFFFFFull)
      << "its preferred address is below 4 GiB";
  EXPECT_NE(dll.Directory(IMAGE_DIRECTORY_ENTRY_EXCEPTION).Size, 0u)
      << "it has no unwind tables (.pdata)";
#endif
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
                               i * DWORD{sizeof(DWORD)}) != 0;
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
    for (const std::string& function : dll.ImportedNames(descriptor)) {
      EXPECT_NE(function.rfind("Reg", 0), 0u)
          << module << " imports registry function " << function;
    }
  }
  EXPECT_TRUE(modules.count("kernel32.dll"));
  EXPECT_TRUE(modules.count("shell32.dll"));
}

}  // namespace
