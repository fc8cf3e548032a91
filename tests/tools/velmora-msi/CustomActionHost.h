// What velmora-msi.dll's tests play of msiexec's part: an installer session
// (of an empty package) in which a custom-action entry is called with a
// CustomActionData, as msiexec runs an immediate, deferred or rollback action
// (what MsiGetMode answers the entry), and the lines that the entry logs, as
// the installer's user interface receives them.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <msi.h>

#include <string>
#include <vector>

// How msiexec runs a custom action: what MsiGetMode answers inside it for
// MSIRUNMODE_SCHEDULED (true only when deferred) and MSIRUNMODE_ROLLBACK
// (true only on rollback).
enum class RunMode { kImmediate, kDeferred, kRollback };

// How velmora.wxi has entry run: on rollback for VelmoraRegisterRollback,
// deferred for the others.
RunMode ScheduledMode(const std::string& entry);

class CustomActionHost {
 public:
  // Makes the package in the temporary folder and opens a session of it; a
  // step that fails is a test failure.
  CustomActionHost();
  ~CustomActionHost();
  CustomActionHost(const CustomActionHost&) = delete;
  CustomActionHost& operator=(const CustomActionHost&) = delete;

  bool Ready() const { return session != 0; }
  // The installer session, for formatting a record as the session does.
  MSIHANDLE Session() const { return session; }

  // Calls module's export entry with path as its CustomActionData, run as
  // mode (module's import of MsiGetMode answers as msiexec's does there), and
  // returns its result; an entry or import that module lacks is a test
  // failure.
  UINT Call(HMODULE module, const char* entry, const std::wstring& path,
            RunMode mode);

  // The same, run as velmora.wxi has entry run.
  UINT Call(HMODULE module, const char* entry, const std::wstring& path) {
    return Call(module, entry, path, ScheduledMode(entry));
  }

  // What two calls of an action that logs one line each ask of the session,
  // made without an action: CustomActionData set and read, MsiGetMode, one
  // line logged.
  void HostSideOfTwoCalls();

  // The lines logged as information (INSTALLMESSAGE_INFO) since the last
  // call began.
  const std::vector<std::wstring>& Logged() const;

 private:
  std::wstring packagePath;
  MSIHANDLE session = 0;
};
