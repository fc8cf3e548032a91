#include "HostRegistryTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace velmora {
namespace {

// A table whose every entry is a distinct address (never called here): the
// tests look only at what was stored.
HostRegistryTable DistinctTable(std::uintptr_t base) {
  HostRegistryTable table;
  void* entries[7];
  for (std::uintptr_t i = 0; i < 7; ++i) {
    entries[i] = reinterpret_cast<void*>(base + 16 * i);
  }
  static_assert(sizeof entries == sizeof table);
  std::memcpy(&table, entries, sizeof table);
  return table;
}

// Whether table holds expected's seven entries, with when (which table, at
// which step) in any failure.
void ExpectEntries(const HostRegistryTable& table,
                   const HostRegistryTable& expected, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(table.CreateKey, expected.CreateKey);
  EXPECT_EQ(table.OpenKey, expected.OpenKey);
  EXPECT_EQ(table.SetValue, expected.SetValue);
  EXPECT_EQ(table.QueryValue, expected.QueryValue);
  EXPECT_EQ(table.Reserved4, expected.Reserved4);
  EXPECT_EQ(table.Reserved5, expected.Reserved5);
  EXPECT_EQ(table.CloseKey, expected.CloseKey);
}

void ExpectStored(const HostRegistryTable& expected, const char* when) {
  ExpectEntries(StoredHostTable(), expected, when);
}

// What a host finds before its first ExtInit: taken as this program starts,
// before main and so before any test, in whatever order they run, can call
// ExtInit.
struct BeforeTheFirstInit {
  HostRegistryTable stored;
  BOOL shut;
  HostRegistryTable storedAfterShut;
};
const BeforeTheFirstInit kBeforeTheFirstInit = [] {
  BeforeTheFirstInit seen;
  seen.stored = StoredHostTable();
  seen.shut = ExtShut();
  seen.storedAfterShut = StoredHostTable();
  return seen;
}();

TEST(HostRegistryTableTest, EveryEntryIsNullBeforeTheFirstInitAndShutKeepsIt) {
  ExpectEntries(kBeforeTheFirstInit.stored, HostRegistryTable{},
                "before the first ExtInit");
  EXPECT_EQ(kBeforeTheFirstInit.shut, 1);
  ExpectEntries(kBeforeTheFirstInit.storedAfterShut, HostRegistryTable{},
                "after an ExtShut before the first ExtInit");
}

TEST(HostRegistryTableTest,
     InitCopiesAllSevenEntriesAndAnotherInitReplacesThem) {
  const HostRegistryTable first = DistinctTable(0x10000);
  ASSERT_EQ(ExtInit(&first), 1);
  ExpectStored(first, "after the first ExtInit");

  const HostRegistryTable second = DistinctTable(0x20000);
  ASSERT_EQ(ExtInit(&second), 1);
  ExpectStored(second, "after the second ExtInit");
}

TEST(HostRegistryTableTest, NullTableIsRefusedAndTheEarlierTableStays) {
  const HostRegistryTable table = DistinctTable(0x30000);
  ASSERT_EQ(ExtInit(&table), 1);
  EXPECT_EQ(ExtInit(nullptr), 0);
  ExpectStored(table, "after ExtInit(nullptr)");
}

TEST(HostRegistryTableTest, StoredCopyOutlivesTheHostsTable) {
  auto hostTable = std::make_unique<HostRegistryTable>(DistinctTable(0x40000));
  const HostRegistryTable expected = *hostTable;
  ASSERT_EQ(ExtInit(hostTable.get()), 1);
  *hostTable = DistinctTable(0x50000);
  hostTable.reset();
  ExpectStored(expected, "after the host changed and freed its table");
}

TEST(HostRegistryTableTest, ReservedEntriesMayBeNull) {
  HostRegistryTable table = DistinctTable(0x60000);
  table.Reserved4 = nullptr;
  table.Reserved5 = nullptr;
  ASSERT_EQ(ExtInit(&table), 1);
  ExpectStored(table, "after ExtInit with null reserved entries");
}

TEST(HostRegistryTableTest, ShutAnswersOneAndKeepsTheTable) {
  const HostRegistryTable table = DistinctTable(0x70000);
  ASSERT_EQ(ExtInit(&table), 1);
  EXPECT_EQ(ExtShut(), 1);
  EXPECT_EQ(ExtShut(), 1);
  ExpectStored(table, "after two ExtShut calls");
}

}  // namespace
}  // namespace velmora
