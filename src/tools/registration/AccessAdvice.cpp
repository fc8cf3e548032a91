#include "AccessAdvice.h"

#include <windows.h>

#include <algorithm>

namespace velmora {

std::string AccessAdvice(const AccessRefusal& refusal) {
  std::string keys;
  for (const std::string& key : refusal.keys) {
    keys += (keys.empty() ? "" : " and ") + key;
  }
  const bool one = refusal.keys.size() <= 1;
  const std::string& program = refusal.words.program;
  if (refusal.read) {
    return "the permissions of " + (keys.empty() ? "a key" : keys) +
           " refused reading " + (one ? "it" : "them") +
           (refusal.elevated ? ", though " + program + " runs elevated: "
                             : ": run " + program + " as administrator, or ") +
           "give this user read access to " +
           (one ? "that key" : "those keys") +
           " (in regedit: Permissions), then run " + program + " again";
  }
  if (!refusal.perUser && !refusal.elevated) {
    const AdviceWords& words = refusal.words;
    return refusal.unregister
               ? "removing from HKEY_LOCAL_MACHINE needs an elevated process: "
                 "run " +
                     words.program + " as administrator" + words.perUserRemove
               : "writing under HKEY_LOCAL_MACHINE needs an elevated process: "
                 "run " +
                     words.program + " as administrator" +
                     words.perUserRegister;
  }
  return "the permissions of " + (keys.empty() ? "a key" : keys) +
         " refused access" +
         (refusal.elevated
              ? ", though " + refusal.words.program + " runs elevated"
              : "") +
         ": give this user full control of " +
         (one ? "that key" : "those keys") +
         " (in regedit: Permissions), then run " + refusal.words.program +
         " again";
}

void NoteRefusedKey(std::vector<std::string>& keys, const std::string& key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
    keys.push_back(key);
  }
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
