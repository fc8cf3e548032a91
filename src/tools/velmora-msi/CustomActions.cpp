// velmora-msi.dll's entries: the custom actions through which an MSI package
// registers its executable under App Paths with velmora, undoes that when the
// installation rolls back, and removes it when the product is removed.
// msiexec calls each with the installer's session. Each first checks that it
// runs as what it must be (VelmoraRegister and VelmoraUnregister deferred,
// VelmoraRegisterRollback on rollback), since in any other place it would do
// its part at the wrong time or not at all; it then takes its path from
// CustomActionData, writes what it did and why to the installation's log, and
// answers ERROR_SUCCESS, or ERROR_INSTALL_FAILURE to fail the installation,
// which then rolls back.
//
// velmora's own units are linked into this DLL: registering is the library's
// ExtSet with advapi32's registry functions as the host table, and the key to
// remove is the one that the library writes for the path in a dry run through
// the recording host's in-memory registry. So nothing here repeats the
// library's naming, and nothing is loaded from the install folder, which a
// rollback may find removed already.
#include <velmora.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "CallFailures.h"
#include "ForwardingTable.h"
#include "HostOptions.h"
#include "InstallerSession.h"
#include "KeyRemoval.h"
#include "RecordingHost.h"
#include "RefusalReason.h"
#include "StandardStream.h"

namespace velmora {
namespace {

// The line that says the action's path is missing: its CustomActionData,
// which the property named after the action gives it, is empty.
std::string NoPath(const InstallerSession& session) {
  return "no path: CustomActionData is empty, since the package set the "
         "property " +
         session.Action() +
         " to nothing (velmora.wxi sets it to VelmoraPath, the installed "
         "executable's path, which formats to nothing while the executable's "
         "component is not installed)";
}

// Whether the library could take path for its length; when not, the reason
// is in the log.
bool FitsTheLimit(const InstallerSession& session, const std::wstring& path) {
  if (path.size() > kLongestPath) {
    session.Log("refused: " + Utf8(path) + ": it is " +
                std::to_string(path.size()) +
                " UTF-16 code units long, over velmora's limit of " +
                std::to_string(kLongestPath));
    return false;
  }
  return true;
}

// ExtSet(path) through registry, each call's result noted in failures:
// whether the library accepted path.
BOOL SetThrough(const HostRegistryTable& registry, const std::wstring& path,
                CallFailures& failures) {
  const HostRegistryTable table =
      ForwardingTable({registry, 0, false, false, &failures});
  ExtInit(&table);
  const BOOL accepted = ExtSet(path.c_str());
  ExtShut();
  return accepted;
}

// ExtSet's 0 for a path that the library accepts: it ran out of memory on the
// way (values may have been written), which fails the action as running out
// of memory does anywhere in it.
void ThrowWhenOutOfMemory(const std::wstring& path) {
  if (HoldsAName(path)) {
    throw std::bad_alloc();
  }
}

void LogRefusal(const InstallerSession& session, const std::wstring& path) {
  session.Log("refused: " + Utf8(path) + ": " + RefusalReason(path) +
              "; velmora writes nothing for it");
}

UINT Register(const InstallerSession& session) {
  const std::wstring path = session.CustomActionData();
  if (path.empty()) {
    session.Log(NoPath(session));
    return ERROR_INSTALL_FAILURE;
  }
  if (!FitsTheLimit(session, path)) {
    return ERROR_INSTALL_FAILURE;
  }
  CallFailures failures;
  if (!SetThrough(RealRegistry(), path, failures)) {
    ThrowWhenOutOfMemory(path);
    LogRefusal(session, path);
    return ERROR_INSTALL_FAILURE;
  }
  const std::vector<FailedCall> notWritten = failures.NotWritten();
  for (const FailedCall& failure : notWritten) {
    session.Log("not written: " + Utf8(path) + ": " + FailureText(failure));
  }
  if (failures.Incomplete()) {
    session.Log("not written: " + Utf8(path) +
                ": memory ran out while noting the registry's answers, so a "
                "value may be missing");
  }
  if (!notWritten.empty() || failures.Incomplete()) {
    return ERROR_INSTALL_FAILURE;
  }
  session.Log("registered: " + Utf8(path));
  return ERROR_SUCCESS;
}

// The keys that registering path writes, as the library itself writes them in
// a dry run through the in-memory registry; nullopt when it refuses path.
// Never fewer keys than the library writes: when memory ran out in the dry
// run, so that the in-memory registry may lack a write, it throws
// std::bad_alloc.
std::optional<std::vector<std::wstring>> KeysOf(const std::wstring& path) {
  // It answers the table's calls on this thread while it lives.
  const RecordingHost dryRun;
  CallFailures failures;
  const BOOL accepted = SetThrough(RecordingHost::Table(), path, failures);
  if (!failures.NotWritten().empty() || failures.Incomplete()) {
    throw std::bad_alloc();
  }
  if (!accepted) {
    return std::nullopt;
  }
  std::vector<std::wstring> keys;
  for (const auto& [keyPath, values] : dryRun.Keys()) {
    // The keys above a written key come into being on the way to it; they
    // are not velmora's.
    if (!values.empty()) {
      keys.emplace_back(keyPath.begin(), keyPath.end());
    }
  }
  return keys;
}

// Removes each key that registering the action's path writes, while its
// default value is still that path. Whether every registration of the path
// is gone: a key that registers another path is left to it, and counts as
// gone; so does everything when there is no path, so that a product whose
// path formats to nothing can still be removed.
bool Remove(const InstallerSession& session) {
  const std::wstring path = session.CustomActionData();
  if (path.empty()) {
    session.Log("nothing removed: " + NoPath(session));
    return true;
  }
  if (!FitsTheLimit(session, path)) {
    return false;
  }
  const std::optional<std::vector<std::wstring>> keys = KeysOf(path);
  if (!keys) {
    ThrowWhenOutOfMemory(path);
    LogRefusal(session, path);
    return false;
  }
  bool gone = true;
  for (const std::wstring& key : *keys) {
    const std::string name = Utf8(KeyName(HKEY_LOCAL_MACHINE, key.c_str()));
    const KeyRemoval removal =
        RemoveKeyOf(HKEY_LOCAL_MACHINE, 0, key, path, false);
    switch (removal.outcome) {
      case KeyRemoval::Outcome::Removed:
        session.Log("removed: " + name + ", which registered " + Utf8(path));
        break;
      case KeyRemoval::Outcome::NoKey:
        session.Log("nothing to remove: there is no " + name);
        break;
      case KeyRemoval::Outcome::LeftAlone:
        session.Log("left alone: " + name + " " + removal.detail + ", not " +
                    Utf8(path) + " (another installation's registration)");
        break;
      case KeyRemoval::Outcome::Failed:
        session.Log("not removed: " + removal.detail);
        gone = false;
        break;
    }
  }
  return gone;
}

UINT Unregister(const InstallerSession& session) {
  return Remove(session) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

// A rollback that fails has nothing left to roll back to: what it could not
// do is in the log, and the rollback goes on.
UINT RegisterRollback(const InstallerSession& session) {
  Remove(session);
  return ERROR_SUCCESS;
}

// What each entry must run as, as MsiGetMode tells it of the running action,
// and the line that says what to do when it runs as something else.
struct Schedule {
  MSIRUNMODE mode;
  const char* otherwise;
};

const Schedule kDeferred = {
    MSIRUNMODE_SCHEDULED,
    "runs only as a deferred action, in the installation's script with its "
    "CustomActionData: set its Type to 3073 (Execute=\"deferred\" "
    "Impersonate=\"no\"), as velmora.wxi does"};
const Schedule kRollback = {
    MSIRUNMODE_ROLLBACK,
    "runs only as a rollback action: set its Type to 3329 with the msibuild "
    "command of the guide"};

// Runs one action where it runs as schedule says, and fails it elsewhere; no
// exception leaves the entry: running out of memory fails the action, with a
// line in the log if memory allows.
UINT Run(MSIHANDLE handle, const char* name, const Schedule& schedule,
         UINT (*action)(const InstallerSession&)) {
  try {
    const InstallerSession session(handle, name);
    if (!session.RunsAs(schedule.mode)) {
      session.Log(schedule.otherwise);
      return ERROR_INSTALL_FAILURE;
    }
    return action(session);
  } catch (...) {
    try {
      InstallerSession(handle, name)
          .Log("memory ran out; the action did not finish, and fails");
    } catch (...) {
    }
    return ERROR_INSTALL_FAILURE;
  }
}

}  // namespace
}  // namespace velmora

extern "C" UINT WINAPI VelmoraRegister(MSIHANDLE session) {
  return velmora::Run(session, "VelmoraRegister", velmora::kDeferred,
                      velmora::Register);
}

extern "C" UINT WINAPI VelmoraRegisterRollback(MSIHANDLE session) {
  return velmora::Run(session, "VelmoraRegisterRollback", velmora::kRollback,
                      velmora::RegisterRollback);
}

extern "C" UINT WINAPI VelmoraUnregister(MSIHANDLE session) {
  return velmora::Run(session, "VelmoraUnregister", velmora::kDeferred,
                      velmora::Unregister);
}
