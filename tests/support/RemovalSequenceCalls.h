// What an installer's register-and-remove sequence for pavex6.exe hands to
// advapi32 and the shell, as a CallRecording logs it, when the sequence is
//
//   register PATH, unregister PATH, unregister PATH,
//   register ANOTHER PATH, unregister PATH
//
// under HKEY_LOCAL_MACHINE, from no key: the installers' removal tests hold
// the lines their process records to these.
#pragma once

#include <string>
#include <vector>

// How an installer's registration ends: once the library has written the
// key, or, as Inno Setup's VelmoraRegister does, with the key read back: the
// library's probe names the key (and tells the shell once more) and the
// installer opens the key to read its default value.
enum class Registration { kWritten, kReadBack };

struct RemovalSequenceCalls {
  // velmora.dll's calls: each registration creates and opens the key for
  // each of its two values and then tells the shell; each removal's probe
  // opens no key and tells the shell once.
  std::vector<std::string> library;
  // The installer's own calls: the first removal opens the key, deletes it
  // and tells the shell; the second finds no key; the third opens the key
  // that registers another path and leaves it (each registration read back
  // opens the key before).
  std::vector<std::string> installer;
  // The line of a notification that associations changed, by which the
  // installer's own calls are told from the rest of its program's.
  std::string notify;
};

RemovalSequenceCalls PavexRemovalSequenceCalls(Registration registration);
