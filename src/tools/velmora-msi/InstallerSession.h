// The installer's session that msiexec hands a custom action: the text that
// the package set for the action, and the installation's log.
#pragma once

#include <windows.h>
// After windows.h, which they need.
#include <msi.h>
#include <msiquery.h>

#include <string>
#include <string_view>

namespace velmora {

class InstallerSession {
 public:
  // action names, in every line it logs, the entry of velmora-msi.dll that
  // runs: the name of its custom action in velmora.wxi. (A deferred action
  // cannot read the name of the custom action it runs as.)
  InstallerSession(MSIHANDLE handle, std::string action);

  // The action's CustomActionData property: for a deferred or rollback
  // action, the one property it can read, which the package set when it
  // scheduled the action. Empty when the package set none.
  std::wstring CustomActionData() const;

  // The custom action's name, as it was given.
  const std::string& Action() const { return action; }

  // Whether msiexec runs the action in mode (MsiGetMode): MSIRUNMODE_SCHEDULED
  // for a deferred action, MSIRUNMODE_ROLLBACK for a rollback action.
  bool RunsAs(MSIRUNMODE mode) const;

  // Writes "ACTION: line" (line in UTF-8) to the installation's log as an
  // information message (INSTALLMESSAGE_INFO), exactly as given: brackets
  // and braces in it reach the log as they are, not as a property reference
  // or a group that formatting would replace.
  void Log(std::string_view line) const;

 private:
  MSIHANDLE handle;
  std::string action;
};

}  // namespace velmora
