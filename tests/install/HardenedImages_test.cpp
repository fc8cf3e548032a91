// Every PE that a release ships, bin\*.dll and bin\*.exe (32-bit),
// x64\bin\*.dll and x64\bin\*.exe (64-bit) and the NSIS plug-ins,
// share\velmora\nsis\Plugins\x86-unicode\VelmoraNsis.dll (32-bit) and
// share\velmora\nsis\Plugins\amd64-unicode\VelmoraNsis.dll (64-bit), of the
// tree in the working folder (the install tree, or an unpacked signed
// release), as the files are, for what hardening scanners look for: each is an
// image of its folder's machine, can be loaded at any address (ASLR, with the
// relocations that moving it needs; on 64-bit Windows anywhere in the 64-bit
// address space, high-entropy ASLR), runs with its data not executable (DEP),
// has no section that is both writable and executable, and imports only from
// Windows' own DLLs, never from a compiler runtime DLL that would have to ship
// beside it. A 32-bit image
// says that it calls no structured exception handler of its own (NO_SEH; see
// docs/reliability.md); a 64-bit one unwinds through its own tables, which it
// holds (its exception directory, .pdata). Each stays within Windows 7: it
// imports only what windows-imports.txt (beside this program, from
// tests/install) lists for Windows 7 or earlier, and declares no subsystem
// version above 6.1.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BesideThisProgram.h"
#include "PeFile.h"

namespace {

// One shipped PE: its path below the tree, and whether it is a 64-bit one.
struct Image {
  std::wstring path;
  bool x64;
};

// The files in folder that match pattern.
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

std::vector<Image> ShippedImages() {
  std::vector<Image> images;
  for (const bool x64 : {false, true}) {
    const std::wstring folder = x64 ? L"x64\\bin\\" : L"bin\\";
    for (const wchar_t* pattern : {L"*.dll", L"*.exe"}) {
      for (const std::wstring& path : FilesIn(folder, pattern)) {
        images.push_back({path, x64});
      }
    }
    const std::wstring plugins =
        x64 ? L"share\\velmora\\nsis\\Plugins\\amd64-unicode\\"
            : L"share\\velmora\\nsis\\Plugins\\x86-unicode\\";
    for (const std::wstring& path : FilesIn(plugins, L"*.dll")) {
      images.push_back({path, x64});
    }
  }
  return images;
}

class HardenedImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::set<std::wstring> paths;
    for (const Image& image : images) {
      paths.insert(image.path);
    }
    const std::set<std::wstring> expected = {
        L"bin\\velmora.dll",
        L"bin\\velmora-host.exe",
        L"x64\\bin\\velmora.dll",
        L"x64\\bin\\velmora-host.exe",
        L"share\\velmora\\nsis\\Plugins\\x86-unicode\\VelmoraNsis.dll",
        L"share\\velmora\\nsis\\Plugins\\amd64-unicode\\VelmoraNsis.dll"};
    for (const std::wstring& path : expected) {
      ASSERT_TRUE(paths.count(path))
          << "the tree holds " << testing::PrintToString(paths) << ", not "
          << testing::PrintToString(path);
    }
  }

  const std::vector<Image> images = ShippedImages();
};

TEST_F(HardenedImagesTest, EachHasItsMachineAslrWithRelocationsDepAndNoSeh) {
  for (const Image& shipped : images) {
    SCOPED_TRACE(testing::PrintToString(shipped.path));
    const PeFile image(shipped.path);
    ASSERT_TRUE(image.Loaded()) << "cannot read it";
    const IMAGE_NT_HEADERS32& headers = image.Headers();
    ASSERT_EQ(headers.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(headers.FileHeader.Machine,
              shipped.x64 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(image.IsPe32Plus(), shipped.x64);
    const WORD flags = image.DllCharacteristics();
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
    if (shipped.x64) {
      EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA, 0)
          << "no high-entropy ASLR (HIGH_ENTROPY_VA)";
      EXPECT_NE(image.Directory(IMAGE_DIRECTORY_ENTRY_EXCEPTION).Size, 0u)
          << "it has no unwind tables (.pdata)";
    } else {
      EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_NO_SEH, 0)
          << "it does not say that it calls no SEH handler (NO_SEH)";
    }
  }
}

TEST_F(HardenedImagesTest, NoSectionIsBothWritableAndExecutable) {
  for (const Image& shipped : images) {
    SCOPED_TRACE(testing::PrintToString(shipped.path));
    const PeFile image(shipped.path);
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
  for (const Image& shipped : images) {
    SCOPED_TRACE(testing::PrintToString(shipped.path));
    const PeFile image(shipped.path);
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

// windows-imports.txt: for each DLL (in lower case) and function, the oldest
// Windows that has it, as Microsoft documents it.
std::map<std::pair<std::string, std::string>, std::string> WindowsImports() {
  std::map<std::pair<std::string, std::string>, std::string> oldest;
  std::ifstream list(
      std::filesystem::path(BesideThisProgram(L"windows-imports.txt")));
  EXPECT_TRUE(list.is_open()) << "there is no windows-imports.txt";
  std::string line;
  while (std::getline(list, line)) {
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    if (line.empty() || line[0] == '#' || second == std::string::npos) {
      continue;
    }
    oldest[{line.substr(0, first),
            line.substr(first + 1, second - first - 1)}] =
        line.substr(second + 1);
  }
  EXPECT_FALSE(oldest.empty()) << "windows-imports.txt lists nothing";
  return oldest;
}

TEST_F(HardenedImagesTest, EachImportsOnlyWhatWindows7Has) {
  const std::set<std::string> upToWindows7 = {
      "Windows 2000", "Windows XP", "Windows Vista", "Windows 7", "not given"};
  const auto oldest = WindowsImports();
  for (const auto& [function, windows] : oldest) {
    EXPECT_TRUE(upToWindows7.count(windows))
        << function.first << " " << function.second << ": " << windows;
  }
  for (const Image& shipped : images) {
    SCOPED_TRACE(testing::PrintToString(shipped.path));
    const PeFile image(shipped.path);
    ASSERT_TRUE(image.Loaded()) << "cannot read it";
    const IMAGE_OPTIONAL_HEADER32& optional = image.Headers().OptionalHeader;
    EXPECT_LE(
        optional.MajorSubsystemVersion * 100 + optional.MinorSubsystemVersion,
        601)
        << "subsystem version " << optional.MajorSubsystemVersion << "."
        << optional.MinorSubsystemVersion << ", above Windows 7's 6.1";
    for (const IMAGE_IMPORT_DESCRIPTOR& descriptor : image.Imports()) {
      const std::string module = image.ModuleName(descriptor);
      for (const std::string& name : image.ImportedNames(descriptor)) {
        EXPECT_TRUE(oldest.count({module, name}))
            << "it imports " << module << " " << name
            << ", which windows-imports.txt does not list";
      }
    }
  }
}

}  // namespace
