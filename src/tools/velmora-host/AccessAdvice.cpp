#include "AccessAdvice.h"

#include <windows.h>

namespace velmora {

std::string AccessAdvice(const AccessRefusal& refusal) {
  if (!refusal.perUser && !refusal.elevated) {
    return refusal.unregister
               ? "removing from HKEY_LOCAL_MACHINE needs an elevated process: "
                 "run velmora-host as administrator (a registration made with "
                 "--per-user is removed with --unregister --per-user)"
               : "writing under HKEY_LOCAL_MACHINE needs an elevated process: "
                 "run velmora-host as administrator, or pass --per-user to "
                 "register for the current user only";
  }
  std::string keys;
  for (const std::string& key : refusal.keys) {
    keys += (keys.empty() ? "" : " and ") + key;
  }
  const bool one = refusal.keys.size() <= 1;
  return "the permissions of " + (keys.empty() ? "a key" : keys) +
         " refused access" +
         (refusal.elevated ? ", though velmora-host runs elevated" : "") +
         ": give this user full control of " +
         (one ? "that key" : "those keys") +
         " (in regedit: Permissions), then run velmora-host again";
}

bool ProcessIsElevated() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
    return false;
  }
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const BOOL known = GetTokenInformation(token, TokenElevation, &elevation,
                                         sizeof elevation, &size);
  CloseHandle(token);
  return known != 0 && elevation.TokenIsElevated != 0;
}

}  // namespace velmora
