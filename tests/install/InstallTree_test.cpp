// The install tree and the release as a host developer uses them. It runs in
// the folder that holds the tree (prefix/) and the example host, built from
// the unpacked release by the commands of docs/hosts.md, each with velmora.dll
// copied beside it: with MinGW's -lvelmora (guides/mingw/register-path.exe),
// as a CMake project of its own
// (guides/cmake/register-path-build/register-path.exe), for the MSVC ABI with
// velmora.lib (guides/msvc/register-path.exe); and built beside velmora's own
// sources through add_subdirectory (subproject/register-path.exe).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "FullPath.h"
#include "PeFile.h"
#include "ProgramRun.h"

namespace {

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

class InstallTreeTest : public ::testing::Test {
 protected:
  void TearDown() override { ForgetPavex(); }

  static void ForgetPavex() {
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
  }
};

TEST_F(InstallTreeTest, EveryBuildOfTheExampleHostRegistersItsPath) {
  // Each host registers a path of its own, so that what the registry holds
  // afterwards can only have come from that host.
  struct Host {
    const wchar_t* program;
    const wchar_t* folder;  // the folder of the path it registers
  };
  const std::vector<Host> hosts = {
      {L"guides\\mingw\\register-path.exe", L"C:\\Hosts\\MinGW"},
      {L"guides\\cmake\\register-path-build\\register-path.exe",
       L"C:\\Hosts\\CMake package"},
      {L"guides\\msvc\\register-path.exe", L"C:\\Hosts\\MSVC"},
      {L"subproject\\register-path.exe", L"C:\\Hosts\\Subproject"},
  };
  for (const Host& host : hosts) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(host.program)));
    ForgetPavex();
    const std::wstring path = std::wstring(host.folder) + L"\\pavex.exe";
    const ProgramRun run = RunProgram(FullPath(host.program), {path});
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""), path);
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path"),
              host.folder);
  }
}

// The version resource of one file, read as installers read it.
class VersionInfo {
 public:
  explicit VersionInfo(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    block.resize(size);
    if (size == 0 ||
        !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
      block.clear();
    }
  }

  bool Loaded() const { return !block.empty(); }

  const VS_FIXEDFILEINFO* Fixed() const {
    return static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\"));
  }

  // A string of the first language and code page that the file lists.
  std::wstring String(const std::wstring& name) const {
    const auto* translation =
        static_cast<const WORD*>(Query(L"\\VarFileInfo\\Translation"));
    if (translation == nullptr) {
      return L"(no translation)";
    }
    wchar_t subBlock[64];
    swprintf(subBlock, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0],
             translation[1]);
    const auto* text = static_cast<const wchar_t*>(Query(subBlock + name));
    return text == nullptr ? L"(none)" : text;
  }

 private:
  const void* Query(const std::wstring& subBlock) const {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), subBlock.c_str(), &value, &length) ||
        length == 0) {
      return nullptr;
    }
    return value;
  }

  std::vector<char> block;
};

std::string DottedVersion(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) +
         "." + std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

// The PE header's image version, as major.minor; "unreadable" when the file
// cannot be read.
std::string ImageVersion(const std::wstring& file) {
  const PeFile image(file);
  if (!image.Loaded()) {
    return "unreadable";
  }
  const IMAGE_OPTIONAL_HEADER32& header = image.Headers().OptionalHeader;
  return std::to_string(header.MajorImageVersion) + "." +
         std::to_string(header.MinorImageVersion);
}

TEST(InstallTreeVersionTest, EachImageCarriesTheProjectVersionAndCopyright) {
  // VELMORA_VERSION is major.minor.patch; FILEVERSION adds a fourth part, 0.
  const std::string version = VELMORA_VERSION;
  const std::string majorMinor = version.substr(0, version.rfind('.'));
  struct File {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* internalName;
    DWORD type;
  };
  const std::vector<File> files = {
      {L"prefix\\bin\\velmora.dll", L"velmora.dll", L"velmora", VFT_DLL},
      {L"prefix\\bin\\velmora-host.exe", L"velmora-host.exe", L"velmora-host",
       VFT_APP},
      {L"prefix\\bin\\velmora-msi.dll", L"velmora-msi.dll", L"velmora-msi",
       VFT_DLL},
      {L"prefix\\x64\\bin\\velmora.dll", L"velmora.dll", L"velmora", VFT_DLL},
      {L"prefix\\x64\\bin\\velmora-host.exe", L"velmora-host.exe",
       L"velmora-host", VFT_APP},
      {L"prefix\\share\\velmora\\nsis\\Plugins\\x86-unicode\\VelmoraNsis.dll",
       L"VelmoraNsis.dll", L"VelmoraNsis", VFT_DLL},
      {L"prefix\\share\\velmora\\nsis\\Plugins\\amd64-unicode\\VelmoraNsis.dll",
       L"VelmoraNsis.dll", L"VelmoraNsis", VFT_DLL},
      {L"prefix\\bin\\velmora-inno.dll", L"velmora-inno.dll", L"velmora-inno",
       VFT_DLL},
  };
  for (const File& file : files) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(file.name)));
    const VersionInfo info(file.path);
    ASSERT_TRUE(info.Loaded()) << "no version resource";
    const VS_FIXEDFILEINFO* fixed = info.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(DottedVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
              version + ".0");
    EXPECT_EQ(
        DottedVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
        version + ".0");
    EXPECT_EQ(fixed->dwFileType, file.type);
    EXPECT_EQ(info.String(L"FileVersion"), Wide(version));
    EXPECT_EQ(info.String(L"ProductVersion"), Wide(version));
    EXPECT_EQ(info.String(L"ProductName"), L"velmora");
    EXPECT_EQ(info.String(L"OriginalFilename"), file.name);
    EXPECT_EQ(info.String(L"InternalName"), file.internalName);
    const std::wstring copyright = info.String(L"LegalCopyright");
    EXPECT_TRUE(copyright.starts_with(L"Copyright (C) ") &&
                copyright.ends_with(L" the velmora authors; the zlib license"))
        << "LegalCopyright: " << testing::PrintToString(copyright);
    EXPECT_NE(info.String(L"FileDescription").find(L"velmora"),
              std::wstring::npos)
        << "FileDescription: "
        << testing::PrintToString(info.String(L"FileDescription"));
    EXPECT_EQ(ImageVersion(file.path), majorMinor);
  }
}

// The dry run that docs/velmora-host.md shows, run as it shows it with the
// unpacked release's velmora-host.exe, prints what the guide says: its
// standard output the transcript's lines, its standard error the ones that
// begin with "velmora-host: ".
TEST(ReleaseDocumentsTest, TheGuidesDryRunIsWhatVelmoraHostPrints) {
  const std::string folder = "velmora-" VELMORA_VERSION "-win32";
  const std::string release = "release\\" + folder;
  std::ifstream guide(release + "\\share\\doc\\velmora\\docs\\velmora-host.md");
  ASSERT_TRUE(guide) << "the release holds no docs\\velmora-host.md";
  const std::string prompt =
      "    > " + folder + "\\bin\\velmora-host.exe --dry-run ";
  std::string line;
  std::string arguments;
  while (arguments.empty() && std::getline(guide, line)) {
    if (line.starts_with(prompt)) {
      arguments = line.substr(prompt.size());
    }
  }
  ASSERT_FALSE(arguments.empty()) << "the guide shows no line " << prompt;
  ASSERT_EQ(arguments.find_first_of(" \""), std::string::npos)
      << "one unquoted PATH after --dry-run: " << arguments;
  std::vector<std::string> out;
  std::vector<std::string> err;
  while (std::getline(guide, line) && line.starts_with("    ")) {
    const std::string printed = line.substr(4);
    (printed.starts_with("velmora-host: ") ? err : out).push_back(printed);
  }

  const ProgramRun run =
      RunProgram(FullPath(Wide(release + "\\bin\\velmora-host.exe")),
                 {L"--dry-run", Wide(arguments)});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Lines(run.out), out);
  EXPECT_EQ(Lines(run.err), err);
}

// The text between the first pair of backquotes in cell, or "" when it has
// none.
std::string Quoted(const std::string& cell) {
  const std::size_t open = cell.find('`');
  const std::size_t close = cell.find('`', open + 1);
  return close == std::string::npos ? ""
                                    : cell.substr(open + 1, close - open - 1);
}

// Each example of the release README's "What it registers" (the front page's
// own section), a row | `PATH` | `NAME` or refused | `default` | `Path` or
// none |, is what velmora-host's dry run of PATH does with the release's DLL.
TEST(ReleaseDocumentsTest, TheReadmesExamplesAreWhatTheLibraryDoes) {
  const std::string release = "release\\velmora-" VELMORA_VERSION "-win32";
  std::ifstream readme(release + "\\share\\doc\\velmora\\README.md");
  ASSERT_TRUE(readme) << "the release holds no README.md";
  const std::string keys =
      "  HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  std::string line;
  int examples = 0;
  while (std::getline(readme, line)) {
    if (!line.starts_with("| `")) {
      continue;
    }
    std::vector<std::string> cells;
    for (std::size_t start = 1, end = 0;
         (end = line.find(" |", start)) != std::string::npos; start = end + 2) {
      cells.push_back(line.substr(start, end - start));
    }
    ASSERT_EQ(cells.size(), 4u) << line;
    const std::string path = Quoted(cells[0]);
    SCOPED_TRACE(path);
    ++examples;
    const ProgramRun run =
        RunProgram(FullPath(Wide(release + "\\bin\\velmora-host.exe")),
                   {L"--dry-run", Wide(path)});
    const std::vector<std::string> out = Lines(run.out);
    if (cells[1].starts_with(" refused")) {
      EXPECT_EQ(run.exitCode, 4u);
      ASSERT_FALSE(out.empty());
      EXPECT_TRUE(out[0].starts_with("refused: " + path + ": ")) << out[0];
      continue;
    }
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<std::string> expected = {
        keys + Quoted(cells[1]), "    '' = REG_SZ '" + Quoted(cells[2]) + "'"};
    if (!Quoted(cells[3]).empty()) {
      expected.push_back("    'Path' = REG_SZ '" + Quoted(cells[3]) + "'");
    }
    ASSERT_GE(out.size(), expected.size()) << run.out;
    const auto tail = static_cast<std::ptrdiff_t>(expected.size());
    EXPECT_EQ(std::vector<std::string>(out.end() - tail, out.end()), expected)
        << run.out;
  }
  EXPECT_GT(examples, 0) << "the README shows no example";
}

}  // namespace
