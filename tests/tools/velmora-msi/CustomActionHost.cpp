#include "CustomActionHost.h"

#include <gtest/gtest.h>
// After windows.h, which it needs.
#include <msiquery.h>

#include "ImportTable.h"

namespace {

std::vector<std::wstring> logged;

RunMode running = RunMode::kImmediate;

// MsiGetMode as msiexec answers it inside an action run as running.
BOOL WINAPI AnswerMode(MSIHANDLE, MSIRUNMODE mode) {
  return (mode == MSIRUNMODE_SCHEDULED && running == RunMode::kDeferred) ||
         (mode == MSIRUNMODE_ROLLBACK && running == RunMode::kRollback);
}

INT CALLBACK ReceiveMessage(LPVOID, UINT type, LPCWSTR message) {
  if ((type & 0xFF000000u) == INSTALLMESSAGE_INFO && message != nullptr) {
    logged.emplace_back(message);
  }
  return 0;
}

}  // namespace

RunMode ScheduledMode(const std::string& entry) {
  return entry == "VelmoraRegisterRollback" ? RunMode::kRollback
                                            : RunMode::kDeferred;
}

CustomActionHost::CustomActionHost() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  packagePath = std::wstring(folder) + L"velmora-msi-session.msi";
  MSIHANDLE database = 0;
  EXPECT_EQ(
      MsiOpenDatabaseW(packagePath.c_str(),
                       reinterpret_cast<LPCWSTR>(MSIDBOPEN_CREATE), &database),
      ERROR_SUCCESS);
  // The summary that makes it a package: for 32-bit Windows, English, with a
  // package code, for Windows Installer 2.0, compressed.
  MSIHANDLE summary = 0;
  EXPECT_EQ(MsiGetSummaryInformationW(database, nullptr, 5, &summary),
            ERROR_SUCCESS);
  MsiSummaryInfoSetPropertyW(summary, PIDSI_TEMPLATE, VT_LPSTR, 0, nullptr,
                             L"Intel;1033");
  MsiSummaryInfoSetPropertyW(summary, PIDSI_REVNUMBER, VT_LPSTR, 0, nullptr,
                             L"{5C1D7E4A-8B2F-4A6D-9E3C-1F0B2A4D6E8C}");
  MsiSummaryInfoSetPropertyW(summary, PIDSI_PAGECOUNT, VT_I4, 200, nullptr,
                             nullptr);
  MsiSummaryInfoSetPropertyW(summary, PIDSI_WORDCOUNT, VT_I4, 2, nullptr,
                             nullptr);
  EXPECT_EQ(MsiSummaryInfoPersist(summary), ERROR_SUCCESS);
  MsiCloseHandle(summary);
  EXPECT_EQ(MsiDatabaseCommit(database), ERROR_SUCCESS);
  MsiCloseHandle(database);
  EXPECT_EQ(MsiOpenPackageW(packagePath.c_str(), &session), ERROR_SUCCESS)
      << "no session of the empty package";
  MsiSetExternalUIW(ReceiveMessage, INSTALLLOGMODE_INFO, nullptr);
}

CustomActionHost::~CustomActionHost() {
  MsiSetExternalUIW(nullptr, 0, nullptr);
  if (session != 0) {
    MsiCloseHandle(session);
  }
  DeleteFileW(packagePath.c_str());
}

UINT CustomActionHost::Call(HMODULE module, const char* entry,
                            const std::wstring& path, RunMode mode) {
  EXPECT_EQ(MsiSetPropertyW(session, L"CustomActionData", path.c_str()),
            ERROR_SUCCESS);
  running = mode;
  EXPECT_TRUE(ReplaceImport(module, "msi.dll", "MsiGetMode",
                            reinterpret_cast<const void*>(AnswerMode)))
      << "velmora-msi.dll does not import MsiGetMode";
  const auto function = reinterpret_cast<UINT(WINAPI*)(MSIHANDLE)>(
      reinterpret_cast<void*>(GetProcAddress(module, entry)));
  EXPECT_NE(function, nullptr) << "velmora-msi.dll does not export " << entry;
  logged.clear();
  return function != nullptr ? function(session) : ERROR_PROC_NOT_FOUND;
}

void CustomActionHost::HostSideOfTwoCalls() {
  for (int call = 0; call < 2; ++call) {
    MsiSetPropertyW(session, L"CustomActionData", L"C:\\Tools\\pavex.exe");
    wchar_t value[MAX_PATH];
    DWORD size = MAX_PATH;
    MsiGetPropertyW(session, L"CustomActionData", value, &size);
    MsiGetMode(session, MSIRUNMODE_SCHEDULED);
    const MSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(record, 0, L"VelmoraRegister: registered: C:\\Tools");
    MsiProcessMessage(session, INSTALLMESSAGE_INFO, record);
    MsiCloseHandle(record);
  }
}

const std::vector<std::wstring>& CustomActionHost::Logged() const {
  return logged;
}
