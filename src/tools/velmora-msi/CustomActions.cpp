// velmora-msi.dll's entries: the custom actions through which an MSI package
// registers its executable under App Paths with velmora, undoes that when the
// installation rolls back, and removes it when the product is removed.
// msiexec calls each with the installer's session. Each first checks that it
// runs as what it must be (VelmoraRegister and VelmoraUnregister deferred,
// VelmoraRegisterRollback on rollback), since in any other place it would do
// its part at the wrong time or not at all; it then takes its path from
// CustomActionData, writes what it did and why to the installation's log, and
// answers ERROR_SUCCESS, or, for a registration that did not take,
// ERROR_INSTALL_FAILURE to fail the installation, which then rolls back. A
// removal never fails what runs it: what it could not remove, and why, is in
// the log.
//
// velmora's own units are linked into this DLL, through the registration
// core: registering is the library's ExtSet with advapi32's registry
// functions as the host table, and the key to remove is the one that the
// library's plan names for the path. So nothing here repeats the library's
// naming, nothing is loaded from the install folder, which a rollback may
// find removed already, and each change tells the shell once.
#include <velmora.h>

#include <string>

#include "InstallerSession.h"
#include "Registration.h"
#include "StandardStream.h"

namespace velmora {
namespace {

// The line that says the action's path is missing: its CustomActionData,
// which the property named after the action gives it, is empty. A deferred
// action cannot read its own name (it reads CustomActionData, ProductCode
// and UserSID only), so the line names the entry, whose action in
// velmora.wxi bears its name.
std::string NoPath(const InstallerSession& session) {
  return "no path: CustomActionData is empty, since the package set the "
         "property named after the action to nothing (velmora.wxi sets " +
         session.Action() + ", the property of its action " + session.Action() +
         ", to VelmoraPath, the installed executable's path, which formats to "
         "nothing while the executable's component is not installed)";
}

// How the access advice names an installation, which has no per-user form.
AdviceWords InstallationWords() {
  return {.program = "the installation",
          .perUserRegister = "",
          .perUserRemove = ""};
}

// The outcome's lines, and its access advice, in the installation's log.
void LogOutcome(const InstallerSession& session, const Outcome& outcome,
                const RegistrationSettings& settings, bool unregister) {
  for (const std::string& line :
       LinesWithAdvice(outcome, settings, unregister)) {
    session.Log(line);
  }
}

UINT RegisterAction(const InstallerSession& session) {
  const std::wstring path = session.CustomActionData();
  if (path.empty()) {
    session.Log(NoPath(session));
    return ERROR_INSTALL_FAILURE;
  }
  const RegistrationSettings settings{.words = InstallationWords()};
  const Outcome outcome = Register(settings, path);
  LogOutcome(session, outcome, settings, false);
  return outcome.result == Outcome::Result::Registered ? ERROR_SUCCESS
                                                       : ERROR_INSTALL_FAILURE;
}

// Removes the key that registering the action's path writes, while its
// default value is still that path; a key that registers another path is
// left to it. What it did, or could not do and why, is in the log, and the
// action succeeds whatever it met: a removal that failed the product's
// removal or a rollback would leave a product that can never be removed, for
// a key that is left over at worst. A path that formats to nothing removes
// nothing.
UINT RemoveAction(const InstallerSession& session) {
  const std::wstring path = session.CustomActionData();
  if (path.empty()) {
    session.Log("nothing removed: " + NoPath(session));
    return ERROR_SUCCESS;
  }
  const RegistrationSettings settings{.words = InstallationWords()};
  LogOutcome(session, Unregister(settings, path), settings, true);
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

// What an action answers when memory runs out on its way, and the line that
// says so: a registration fails the installation, which then rolls back; a
// removal lets the removal or the rollback go on, as it does for any key it
// cannot remove.
struct OutOfMemory {
  UINT result;
  const char* line;
};

const OutOfMemory kFailsInstallation = {
    ERROR_INSTALL_FAILURE,
    "memory ran out; the action did not finish, and fails"};
const OutOfMemory kLeftOver = {
    ERROR_SUCCESS,
    "memory ran out; the action did not finish, and the key may be left "
    "over"};

// Runs one action where it runs as schedule says, and fails it elsewhere; no
// exception leaves the entry: running out of memory gives outOfMemory's
// result, with its line in the log if memory allows.
UINT Run(MSIHANDLE handle, const char* name, const Schedule& schedule,
         UINT (*action)(const InstallerSession&),
         const OutOfMemory& outOfMemory) {
  try {
    const InstallerSession session(handle, name);
    if (!session.RunsAs(schedule.mode)) {
      session.Log(schedule.otherwise);
      return ERROR_INSTALL_FAILURE;
    }
    return action(session);
  } catch (...) {
    try {
      InstallerSession(handle, name).Log(outOfMemory.line);
    } catch (...) {
    }
    return outOfMemory.result;
  }
}

}  // namespace
}  // namespace velmora

extern "C" UINT WINAPI VelmoraRegister(MSIHANDLE session) {
  return velmora::Run(session, "VelmoraRegister", velmora::kDeferred,
                      velmora::RegisterAction, velmora::kFailsInstallation);
}

extern "C" UINT WINAPI VelmoraRegisterRollback(MSIHANDLE session) {
  return velmora::Run(session, "VelmoraRegisterRollback", velmora::kRollback,
                      velmora::RemoveAction, velmora::kLeftOver);
}

extern "C" UINT WINAPI VelmoraUnregister(MSIHANDLE session) {
  return velmora::Run(session, "VelmoraUnregister", velmora::kDeferred,
                      velmora::RemoveAction, velmora::kLeftOver);
}
