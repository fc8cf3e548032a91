/* The hosts' header as a C program sees it: it compiles as C11 with every
 * warning an error, the table is the seven addresses, and on Windows the real
 * registry functions fit its entries without a cast. */
#include <stddef.h>
#include <velmora.h>

_Static_assert(sizeof(HostRegistryTable) == 7 * sizeof(void*),
               "seven addresses");

int main(void) {
#if defined(_WIN32)
  const HostRegistryTable table = {
      RegCreateKeyExW,  RegOpenKeyExW, RegSetValueExW,
      RegQueryValueExW, NULL,          NULL,
      RegCloseKey};
  const ExtInitFunction init = ExtInit;
  const ExtSetFunction set = ExtSet;
  const ExtShutFunction shut = ExtShut;
  if (table.CloseKey != RegCloseKey || init == NULL || set == NULL ||
      shut == NULL) {
    return 1;
  }
#endif
  return 0;
}
