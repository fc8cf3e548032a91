// Every PE that a release ships, bin\*.dll and bin\*.exe of the tree in the
// working folder and the NSIS plug-in,
// share\velmora\nsis\Plugins\x86-unicode\VelmoraNsis.dll
// (of the install tree, or an unpacked signed release), as the
// files are, for what hardening scanners look for: each can be loaded at any
// address (ASLR, with the relocations that moving it needs), runs with its data
// not executable (DEP), has no section that is both writable and executable,
// says that it calls no structured exception handler of its own (NO_SEH; see
// docs/reliability.md), and imports only from Windows' own DLLs, never from a
// compiler runtime DLL that would have to ship beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "PeFile.h"

namespace {

// The paths of the files in folder (relative, ending in a backslash) that
// match pattern.
std::vector<std::wstring> FilesIn(const std::wstring& folder,
                                  const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    names.push_back(folder + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::vector<std::wstring> ShippedImages() {
  std::vector<std::wstring> images = FilesIn(L"bin\\", L"*.dll");
  for (const std::wstring& program : FilesIn(L"bin\\", L"*.exe")) {
    images.push_back(program);
  }
  images.push_back(
      L"share\\velmora\\nsis\\Plugins\\x86-unicode\\VelmoraNsis.dll");
  return images;
}

class HardenedImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::set<std::wstring> names(images.begin(), images.end());
    ASSERT_TRUE(names.count(L"bin\\velmora.dll") &&
                names.count(L"bin\\velmora-host.exe"))
        << "bin\\ holds " << testing::PrintToString(images)
        << ", not velmora.dll and velmora-host.exe";
  }

  const std::vector<std::wstring> images = ShippedImages();
};

TEST_F(HardenedImagesTest, EachHasAslrWithRelocationsDepAndNoSeh) {
  for (const std::wstring& name : images) {
    SCOPED_TRACE(testing::PrintToString(name));
    const PeFile image(name);
    ASSERT_TRUE(image.Loaded()) << "cannot read it";
    const IMAGE_NT_HEADERS32& headers = image.Headers();
    ASSERT_EQ(headers.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(headers.FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    const WORD flags = headers.OptionalHeader.DllCharacteristics;
    EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, 0)
        << "no ASLR (DYNAMIC_BASE)";
    // Without relocations the loader could not move it: ASLR in name only.
    EXPECT_EQ(headers.FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED,
              0)
        << "its relocations are stripped";
    EXPECT_NE(image.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).Size, 0u)
        << "it has no relocation table";
    EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, 0)
        << "no DEP (NX_COMPAT)";
    EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_NO_SEH, 0)
        << "it does not say that it calls no SEH handler (NO_SEH)";
  }
}

TEST_F(HardenedImagesTest, NoSectionIsBothWritableAndExecutable) {
  for (const std::wstring& name : images) {
    SCOPED_TRACE(testing::PrintToString(name));
    const PeFile image(name);
    ASSERT_TRUE(image.Loaded()) << "cannot read it";
    for (const IMAGE_SECTION_HEADER& section : image.Sections()) {
      const std::string sectionName(
          reinterpret_cast<const char*>(section.Name),
          strnlen(reinterpret_cast<const char*>(section.Name),
                  IMAGE_SIZEOF_SHORT_NAME));
      const bool writable = (section.Characteristics & IMAGE_SCN_MEM_WRITE);
      const bool executable =
          (section.Characteristics & IMAGE_SCN_MEM_EXECUTE) ||
          (section.Characteristics & IMAGE_SCN_CNT_CODE);
      EXPECT_FALSE(writable && executable)
          << "section " << sectionName << " is writable and executable";
    }
  }
}

TEST_F(HardenedImagesTest, EachImportsOnlyFromWindowsOwnDlls) {
  const std::set<std::string> system = {"kernel32.dll", "user32.dll",
                                        "advapi32.dll", "shell32.dll",
                                        "msvcrt.dll",   "msi.dll"};
  for (const std::wstring& name : images) {
    SCOPED_TRACE(testing::PrintToString(name));
    const PeFile image(name);
    ASSERT_TRUE(image.Loaded()) << "cannot read it";
    const std::vector<IMAGE_IMPORT_DESCRIPTOR> imports = image.Imports();
    EXPECT_FALSE(imports.empty()) << "it imports nothing";
    for (const IMAGE_IMPORT_DESCRIPTOR& descriptor : imports) {
      const std::string module = image.ModuleName(descriptor);
      EXPECT_TRUE(system.count(module))
          << "it imports from " << module << ", not one of Windows' own DLLs";
    }
    EXPECT_EQ(image.Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).Size, 0u)
        << "it has delay-load imports, which this test does not read";
  }
}

}  // namespace
