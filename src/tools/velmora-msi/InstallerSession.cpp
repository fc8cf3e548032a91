#include "InstallerSession.h"

#include <utility>

#include "LiteralTemplate.h"
#include "StandardStream.h"

namespace velmora {

InstallerSession::InstallerSession(MSIHANDLE session, std::string name)
    : handle(session), action(std::move(name)) {}

std::wstring InstallerSession::CustomActionData() const {
  wchar_t empty[1] = {};
  DWORD length = 0;
  if (MsiGetPropertyW(handle, L"CustomActionData", empty, &length) !=
      ERROR_MORE_DATA) {
    return L"";
  }
  std::wstring data(length, L'\0');
  ++length;
  if (MsiGetPropertyW(handle, L"CustomActionData", data.data(), &length) !=
      ERROR_SUCCESS) {
    return L"";
  }
  data.resize(length);
  return data;
}

bool InstallerSession::RunsAs(MSIRUNMODE mode) const {
  return MsiGetMode(handle, mode) != FALSE;
}

void InstallerSession::Log(std::string_view line) const {
  const MSIHANDLE record = MsiCreateRecord(0);
  if (record == 0) {
    return;
  }
  // The line is the template itself, escaped, so that formatting gives the
  // line: the text of a field that a template places, as [1] does, is not
  // safe from formatting (Wine's Windows Installer formats it too), and a
  // path with brackets in it would then name another path in the log.
  MsiRecordSetStringW(
      record, 0,
      LiteralTemplate(Utf16(action + ": " + std::string(line))).c_str());
  MsiProcessMessage(handle, INSTALLMESSAGE_INFO, record);
  MsiCloseHandle(record);
}

}  // namespace velmora
