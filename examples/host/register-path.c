/* register-path: registers one executable under App Paths through velmora.dll.
 *
 *   register-path PATH
 *
 * The host table is the real registry API, whose functions fit its entries as
 * they are. Exit code 0: PATH was registered; 1: no single PATH was given, or
 * velmora.dll refused the table; 2: velmora.dll refused PATH. */
#include <velmora.h>
#include <windows.h>

int main(void) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const HostRegistryTable table = {
      RegCreateKeyExW,  RegOpenKeyExW, RegSetValueExW,
      RegQueryValueExW, NULL,          NULL,
      RegCloseKey};
  int status = 1;
  if (argv != NULL && argc == 2 && ExtInit(&table)) {
    status = ExtSet(argv[1]) ? 0 : 2;
    ExtShut();
  }
  LocalFree(argv);
  return status;
}
