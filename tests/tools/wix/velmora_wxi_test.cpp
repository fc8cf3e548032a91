// velmora.wxi in real MSI packages, built by wixl against the install tree and
// installed silently by msiexec (/qn) in this program's own prefix, as an
// administrator installs them. It runs in the folder that holds them:
//   example/pavex.msi    the guide's example, built as the guide says
//   cases/version1.msi   cases.wxs: pavex.exe into C:\Program Files\Pavex Cases
//   cases/version2.msi   the same product, version 2, into ...\Pavex Cases 2
//   cases/version2-same-folder.msi
//                        version 2 into version 1's folder, which leaves the
//                        removal of version 1 to the test
//   cases/fails.msi      version 1 with an action after the registration that
//                        fails the installation
//   cases/refused.msi    version 1 with its program installed as Pavex.exe,
//                        which velmora refuses
//   cases/unfixed.msi    version 1 without the guide's msibuild step, so
//                        that VelmoraRegisterRollback is an immediate action
//   cases/table.msi      a product of its own whose actions take their path
//                        from the property VELMORA_CASE_PATH
// Each msiexec run writes its verbose log beside the package; the tests read
// the registry, the files and the log back, never trusting the exit code
// alone.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <msi.h>
#include <msiquery.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "HostCallText.h"
#include "MsiexecRun.h"
#include "ProgramRun.h"
#include "RegistrationOutcomes.h"
#include "ShellFixture.h"

namespace {

const std::wstring kExampleProgram =
    L"C:\\Program Files\\Pavex Tools\\pavex.exe";
const std::wstring kVersion1Program =
    L"C:\\Program Files\\Pavex Cases\\pavex.exe";
const std::wstring kVersion2Program =
    L"C:\\Program Files\\Pavex Cases 2\\pavex.exe";
const std::string kPavexKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\pavex6.exe";

std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

// msiexec OPTION PACKAGE /qn /l*v LOG [ARGUMENTS], in this prefix.
MsiexecRun Msiexec(const std::wstring& option, const std::wstring& package,
                   const std::wstring& what,
                   const std::wstring& arguments = L"") {
  return RunMsiexec(SystemMsiexec(), option, package, what, arguments);
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A field of an MSI record as text (a number as its digits, an empty field
// as "").
std::string FieldText(MSIHANDLE record, unsigned field) {
  DWORD length = 0;
  wchar_t none[1];
  MsiRecordGetStringW(record, field, none, &length);
  std::wstring text(length + 1, L'\0');
  length = static_cast<DWORD>(text.size());
  MsiRecordGetStringW(record, field, text.data(), &length);
  text.resize(length);
  return Narrow(text);
}

// The rows of query, which selects two columns of one of package's tables:
// each row's second field by its first, as text; empty when the package does
// not open.
std::map<std::string, std::string> Fields(const wchar_t* package,
                                          const wchar_t* query) {
  std::map<std::string, std::string> fields;
  MSIHANDLE database = 0;
  if (MsiOpenDatabaseW(package, reinterpret_cast<LPCWSTR>(MSIDBOPEN_READONLY),
                       &database) != ERROR_SUCCESS) {
    return fields;
  }
  MSIHANDLE view = 0;
  if (MsiDatabaseOpenViewW(database, query, &view) == ERROR_SUCCESS &&
      MsiViewExecute(view, 0) == ERROR_SUCCESS) {
    MSIHANDLE record = 0;
    while (MsiViewFetch(view, &record) == ERROR_SUCCESS) {
      fields[FieldText(record, 1)] = FieldText(record, 2);
      MsiCloseHandle(record);
    }
  }
  MsiCloseHandle(view);
  MsiCloseHandle(database);
  return fields;
}

class VelmoraWxiTest : public ShellFixture {
 protected:
  // A test that failed half-way may leave its product installed: it is
  // removed, so that the next test installs afresh.
  void TearDown() override {
    if (HasFailure()) {
      for (const wchar_t* package :
           {L"example\\pavex.msi", L"cases\\version1.msi",
            L"cases\\version2.msi", L"cases\\version2-same-folder.msi",
            L"cases\\unfixed.msi", L"cases\\table.msi"}) {
        Msiexec(L"/x", package, L"cleanup");
      }
    }
    ShellFixture::TearDown();
  }

  // That pavex6.exe's key registers path: its default value and its folder.
  static void ExpectRegistration(const std::optional<std::wstring>& path) {
    if (!path) {
      EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
      return;
    }
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""), path);
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path"),
              FolderOf(*path));
  }

  static std::string Registered(const std::wstring& path) {
    return "VelmoraRegister: registered: " + Narrow(path);
  }
  static std::string Removed(const char* entry, const std::wstring& path) {
    return std::string(entry) + ": unregistered: " + Narrow(path);
  }
};

// VELMORA_CASE_PATH=PATH, for msiexec's command line.
std::wstring CasePath(const std::wstring& path) {
  return L"VELMORA_CASE_PATH=" + QuotedArgument(path);
}

// The lines that entry logged, without its name.
std::vector<std::string> LinesOf(const MsiexecRun& run, const char* entry) {
  const std::string prefix = std::string(entry) + ": ";
  std::vector<std::string> lines;
  for (const std::string& line : run.velmoraLines) {
    if (line.rfind(prefix, 0) == 0) {
      lines.push_back(line.substr(prefix.size()));
    }
  }
  return lines;
}

// The table of outcomes that every registering program is held to, through
// msiexec: a registration case installs table.msi with the case's path, and
// its success is the installation's; a removal case installs it with a path
// of another name, makes the case's key, and removes the product with the
// case's path. Each case's line is in the log, and the registry is read
// back. A package has no per-user form, so the per-user cases are not its.
// A removal never fails the product's removal: what it could not remove is
// in the log.
TEST_F(VelmoraWxiTest, GivesTheOutcomeOfEachCaseInTheSharedWords) {
  const wchar_t* package = L"cases\\table.msi";
  const std::wstring placeholder =
      L"C:\\Program Files\\Pavex Table\\kestrelix.exe";
  for (const velmora::outcomes::Case& c : velmora::outcomes::Cases()) {
    if (c.perUser) {
      continue;
    }
    SCOPED_TRACE(c.name);
    const bool registering = c.action == velmora::outcomes::Action::Register;
    if (!registering) {
      ASSERT_EQ(
          Msiexec(L"/i", package, L"case-installed", CasePath(placeholder))
              .exitCode,
          0u);
    }
    MsiexecRun run;
    {
      const velmora::outcomes::Arrangement before(c);
      run = Msiexec(registering ? L"/i" : L"/x", package, L"case",
                    CasePath(c.path));
    }
    EXPECT_EQ(run.exitCode == 0, c.succeeds || !registering)
        << "msiexec's exit code " << run.exitCode;
    const std::vector<std::string> lines =
        LinesOf(run, registering ? "VelmoraRegister" : "VelmoraUnregister");
    EXPECT_TRUE(velmora::outcomes::HasLine(c, lines));
    EXPECT_TRUE(velmora::outcomes::HasAdvice(c, lines, "advice: "));
    velmora::outcomes::CheckAfter(c);
    if (registering && run.exitCode == 0) {
      Msiexec(L"/x", package, L"case-removed", CasePath(c.path));
    }
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"kestrelix.exe");
  }
}

TEST_F(VelmoraWxiTest, TheExamplePackageRegistersItsProgramForTheShell) {
  const MsiexecRun install = Msiexec(L"/i", L"example\\pavex.msi", L"install");
  EXPECT_EQ(install.exitCode, 0u);
  EXPECT_EQ(install.velmoraLines,
            std::vector<std::string>{Registered(kExampleProgram)});
  EXPECT_TRUE(FileExists(kExampleProgram))
      << velmora::Printable(kExampleProgram) << " is not installed";
  ExpectRegistration(kExampleProgram);
  ExpectRegisteredStart(Start(Launcher::k32Bit, L"pavex6.exe", L"installed"),
                        Launcher::k32Bit, kExampleProgram, {"installed"});

  const MsiexecRun removal = Msiexec(L"/x", L"example\\pavex.msi", L"remove");
  EXPECT_EQ(removal.exitCode, 0u);
  EXPECT_EQ(removal.velmoraLines, std::vector<std::string>{Removed(
                                      "VelmoraUnregister", kExampleProgram)});
  ExpectRegistration(std::nullopt);
  EXPECT_FALSE(FileExists(kExampleProgram))
      << velmora::Printable(kExampleProgram) << " is still there";
  ExpectNotFound(Start(Launcher::k32Bit, L"pavex6.exe", L""), Launcher::k32Bit);
}

// An action after VelmoraRegister fails: msiexec rolls the installation back,
// VelmoraRegisterRollback with it, and the key is gone with the files.
TEST_F(VelmoraWxiTest, AFailureAfterTheRegistrationRollsItBack) {
  const MsiexecRun install = Msiexec(L"/i", L"cases\\fails.msi", L"install");
  EXPECT_EQ(install.exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
  const std::string refused =
      "VelmoraRegister: refused: C:\\Program Files\\Pavex "
      "Cases\\refused.exe: it holds neither \"kestrelix.exe\" nor "
      "\"pavex.exe\"";
  EXPECT_EQ(install.velmoraLines,
            (std::vector<std::string>{
                Registered(kVersion1Program), refused,
                Removed("VelmoraRegisterRollback", kVersion1Program)}));
  ExpectRegistration(std::nullopt);
  EXPECT_FALSE(FileExists(kVersion1Program))
      << velmora::Printable(kVersion1Program) << " is still there";
}

TEST_F(VelmoraWxiTest, APathThatVelmoraRefusesFailsTheInstallation) {
  const MsiexecRun install = Msiexec(L"/i", L"cases\\refused.msi", L"install");
  EXPECT_EQ(install.exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
  const std::string refused =
      "refused: C:\\Program Files\\Pavex Cases\\Pavex.exe: it holds "
      "\"Pavex.exe\", not \"pavex.exe\" (the names are matched with their "
      "letter case)";
  EXPECT_EQ(install.velmoraLines,
            (std::vector<std::string>{"VelmoraRegister: " + refused,
                                      "VelmoraRegisterRollback: " + refused}));
  ExpectRegistration(std::nullopt);
  EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"kestrelix.exe"));
  EXPECT_FALSE(FileExists(L"C:\\Program Files\\Pavex Cases\\Pavex.exe"))
      << "the refused package's program is still there";
}

// Without the guide's msibuild step, VelmoraRegisterRollback is an immediate
// action, which would leave the package without a rollback: it fails the
// installation at once, saying what to do, before anything is installed.
TEST_F(VelmoraWxiTest, ARollbackLeftImmediateFailsTheInstallation) {
  const MsiexecRun install = Msiexec(L"/i", L"cases\\unfixed.msi", L"install");
  EXPECT_EQ(install.exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
  EXPECT_EQ(install.velmoraLines,
            std::vector<std::string>{
                "VelmoraRegisterRollback: runs only as a rollback action: set "
                "its Type to 3329 with the msibuild command of the guide"});
  ExpectRegistration(std::nullopt);
  EXPECT_FALSE(FileExists(kVersion1Program))
      << velmora::Printable(kVersion1Program) << " is installed";
}

// Removing the product removes the key while it registers the product's path,
// in any letter case, as Windows compares file names; a key that another
// installation has taken since is left to it, and the removal succeeds.
TEST_F(VelmoraWxiTest, RemovalLeavesAKeyThatRegistersAnotherPath) {
  std::wstring upperCase = kVersion1Program;
  CharUpperBuffW(upperCase.data(), static_cast<DWORD>(upperCase.size()));
  const std::wstring other = L"C:\\Other Tools\\pavex.exe";
  struct Case {
    std::wstring registered;  // the key's default value at the removal
    std::string line;
    std::optional<std::wstring> left;  // what the key registers afterwards
  };
  const Case cases[] = {
      {upperCase, Removed("VelmoraUnregister", kVersion1Program), std::nullopt},
      {other,
       "VelmoraUnregister: left alone: " + Narrow(kVersion1Program) + ": " +
           kPavexKey + " registers '" + Narrow(other) + "' instead",
       other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(velmora::Printable(c.registered));
    ASSERT_EQ(Msiexec(L"/i", L"cases\\version1.msi", L"install").exitCode, 0u);
    ExpectRegistration(kVersion1Program);
    PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", REG_SZ,
                     c.registered + L'\0');

    const MsiexecRun removal =
        Msiexec(L"/x", L"cases\\version1.msi", L"remove");
    EXPECT_EQ(removal.exitCode, 0u);
    EXPECT_EQ(removal.velmoraLines, std::vector<std::string>{c.line});
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""), c.left);
    EXPECT_FALSE(FileExists(kVersion1Program))
        << velmora::Printable(kVersion1Program) << " is still there";
    RemoveRegistrations();
  }
}

// A repair (every file and registry entry again: REINSTALL=ALL, as msiexec /fa
// sets it) and a change of features run none of the actions: the name is
// neither registered again nor removed.
TEST_F(VelmoraWxiTest, ARepairOrAChangeOfFeaturesLeavesTheRegistration) {
  ASSERT_EQ(Msiexec(L"/i", L"cases\\version1.msi", L"install").exitCode, 0u);
  struct Maintenance {
    const wchar_t* what;
    const wchar_t* arguments;
  };
  for (const Maintenance& maintenance :
       {Maintenance{L"repair", L"REINSTALL=ALL REINSTALLMODE=amus"},
        Maintenance{L"change", L"ADDLOCAL=Program"}}) {
    SCOPED_TRACE(velmora::Printable(std::wstring(maintenance.arguments)));
    const MsiexecRun run = Msiexec(L"/i", L"cases\\version1.msi",
                                   maintenance.what, maintenance.arguments);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.velmoraLines, std::vector<std::string>{});
    ExpectRegistration(kVersion1Program);
  }
  EXPECT_EQ(Msiexec(L"/x", L"cases\\version1.msi", L"remove").exitCode, 0u);
  ExpectRegistration(std::nullopt);
}

// The products installed of cases.wxs's UpgradeCode.
std::size_t InstalledCases() {
  std::size_t count = 0;
  wchar_t product[39];
  while (MsiEnumRelatedProductsW(L"{2B7D9E40-1C5A-4D8E-B3F6-0A9C8E7D6F51}", 0,
                                 static_cast<DWORD>(count),
                                 product) == ERROR_SUCCESS) {
    ++count;
  }
  return count;
}

// Version 2, of the same UpgradeCode, removes version 1 before it installs
// itself elsewhere, as <MajorUpgrade/> schedules it: the name ends up
// registered to version 2's program. (The other order, version 1 removed after
// version 2 has taken its folder, Wine's msiexec gets wrong: it leaves neither
// product installed.)
TEST_F(VelmoraWxiTest, AMajorUpgradeLeavesTheNameToTheNewVersion) {
  ASSERT_EQ(Msiexec(L"/i", L"cases\\version1.msi", L"install").exitCode, 0u);
  ExpectRegistration(kVersion1Program);

  const MsiexecRun upgrade = Msiexec(L"/i", L"cases\\version2.msi", L"upgrade");
  EXPECT_EQ(upgrade.exitCode, 0u);
  EXPECT_EQ(upgrade.velmoraLines,
            std::vector<std::string>{Registered(kVersion2Program)});
  ExpectRegistration(kVersion2Program);
  EXPECT_EQ(InstalledCases(), 1u) << "version 1 was not removed";
  EXPECT_FALSE(FileExists(kVersion1Program))
      << "version 1 was not removed: " << velmora::Printable(kVersion1Program)
      << " is still there";

  EXPECT_EQ(Msiexec(L"/x", L"cases\\version2.msi", L"remove").exitCode, 0u);
  EXPECT_EQ(InstalledCases(), 0u);
  ExpectRegistration(std::nullopt);
}

// package's ProductCode.
std::wstring ProductCode(const wchar_t* package) {
  const std::string code = Fields(
      package, L"SELECT `Property`, `Value` FROM `Property`")["ProductCode"];
  return std::wstring(code.begin(), code.end());
}

// Version 2 in version 1's folder registers the same path, and the removal of
// version 1 that the upgrade makes after it (Windows' RemoveExistingProducts
// scheduled after the installation, which sets UPGRADINGPRODUCTCODE to version
// 2's ProductCode; here the test's own, since Wine's sets none) leaves the
// name registered to version 2's program.
TEST_F(VelmoraWxiTest, AnUpgradeInTheSameFolderKeepsTheRegistration) {
  const wchar_t* version1 = L"cases\\version1.msi";
  const wchar_t* version2 = L"cases\\version2-same-folder.msi";
  const std::wstring version1Code = ProductCode(version1);
  const std::wstring version2Code = ProductCode(version2);
  ASSERT_EQ(Msiexec(L"/i", version1, L"install").exitCode, 0u);
  const MsiexecRun install = Msiexec(L"/i", version2, L"install");
  EXPECT_EQ(install.exitCode, 0u);
  EXPECT_EQ(install.velmoraLines,
            std::vector<std::string>{Registered(kVersion1Program)});
  ASSERT_EQ(MsiQueryProductStateW(version2Code.c_str()), INSTALLSTATE_DEFAULT);

  const MsiexecRun removal = Msiexec(L"/x", version1, L"upgrade",
                                     L"UPGRADINGPRODUCTCODE=" + version2Code);
  EXPECT_EQ(removal.exitCode, 0u);
  EXPECT_EQ(removal.velmoraLines, std::vector<std::string>{});
  ExpectRegistration(kVersion1Program);
  EXPECT_EQ(MsiQueryProductStateW(version1Code.c_str()), INSTALLSTATE_UNKNOWN)
      << "version 1 was not removed";
  EXPECT_EQ(MsiQueryProductStateW(version2Code.c_str()), INSTALLSTATE_DEFAULT);
  EXPECT_TRUE(FileExists(kVersion1Program))
      << velmora::Printable(kVersion1Program) << " went with version 1";

  EXPECT_EQ(Msiexec(L"/x", version2, L"remove").exitCode, 0u);
  EXPECT_EQ(MsiQueryProductStateW(version2Code.c_str()), INSTALLSTATE_UNKNOWN);
  ExpectRegistration(std::nullopt);
}

// The custom actions' types in the packages built as the guide says: 51 for
// the Set actions (immediate, without the no-impersonation flag that
// Windows' validation rejects outside the script), 3073 for the deferred
// actions, 3329 for the rollback action.
TEST(VelmoraWxiPackages, HoldTheCustomActionTypesThatWindowsExpects) {
  const std::map<std::string, std::string> expected = {
      {"SetVelmoraRegister", "51"},        {"SetVelmoraRegisterRollback", "51"},
      {"SetVelmoraUnregister", "51"},      {"VelmoraRegister", "3073"},
      {"VelmoraRegisterRollback", "3329"}, {"VelmoraUnregister", "3073"},
  };
  for (const wchar_t* package :
       {L"example\\pavex.msi", L"cases\\version1.msi"}) {
    SCOPED_TRACE(velmora::Printable(std::wstring(package)));
    EXPECT_EQ(Fields(package, L"SELECT `Action`, `Type` FROM `CustomAction`"),
              expected);
  }
}

// The conditions on which the packages' InstallExecuteSequence runs the
// actions: the registration on the first installation, the removal's actions
// when the product is removed, but not when a major upgrade removes it (which
// Windows tells the old version by UPGRADINGPRODUCTCODE): the new version
// registers the name for itself.
TEST(VelmoraWxiPackages, RunTheActionsOnTheirConditions) {
  const std::string removal = "REMOVE=\"ALL\" AND NOT UPGRADINGPRODUCTCODE";
  const std::map<std::string, std::string> expected = {
      {"SetVelmoraUnregister", removal},
      {"VelmoraUnregister", removal},
      {"SetVelmoraRegisterRollback", "NOT Installed"},
      {"VelmoraRegisterRollback", "NOT Installed"},
      {"SetVelmoraRegister", "NOT Installed"},
      {"VelmoraRegister", "NOT Installed"},
  };
  for (const wchar_t* package :
       {L"example\\pavex.msi", L"cases\\version1.msi"}) {
    SCOPED_TRACE(velmora::Printable(std::wstring(package)));
    std::map<std::string, std::string> conditions = Fields(
        package, L"SELECT `Action`, `Condition` FROM `InstallExecuteSequence`");
    std::erase_if(conditions, [&](const auto& action) {
      return !expected.contains(action.first);
    });
    EXPECT_EQ(conditions, expected);
  }
}

}  // namespace
