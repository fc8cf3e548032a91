#include "HostRegistryTable.h"

namespace velmora {
namespace {

// Null in every entry until ExtInit stores a table. Written only by ExtInit,
// which the host never calls while another thread is inside ExtSet.
HostRegistryTable storedTable{};

}  // namespace

const HostRegistryTable& StoredHostTable() { return storedTable; }

}  // namespace velmora

extern "C" BOOL WINAPI ExtInit(const HostRegistryTable* table) {
  if (table == nullptr) {
    return 0;
  }
  velmora::storedTable = *table;
  return 1;
}

extern "C" BOOL WINAPI ExtShut() { return 1; }
