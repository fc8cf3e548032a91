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

void ExpectStored(const HostRegistryTable& expected) {
  const HostRegistryTable& stored = StoredHostTable();
  EXPECT_EQ(stored.CreateKey, expected.CreateKey);
  EXPECT_EQ(stored.OpenKey, expected.OpenKey);
  EXPECT_EQ(stored.SetValue, expected.SetValue);
  EXPECT_EQ(stored.QueryValue, expected.QueryValue);
  EXPECT_EQ(stored.Reserved4, expected.Reserved4);
  EXPECT_EQ(stored.Reserved5, expected.Reserved5);
  EXPECT_EQ(stored.CloseKey, expected.CloseKey);
}

// Runs before any other test of this program touches the table.
TEST(HostRegistryTableTest, EveryEntryIsNullBeforeTheFirstInitAndShutKeepsIt) {
  ExpectStored(HostRegistryTable{});
  EXPECT_EQ(ExtShut(), 1);
  ExpectStored(HostRegistryTable{});
}

TEST(HostRegistryTableTest,
     InitCopiesAllSevenEntriesAndAnotherInitReplacesThem) {
  const HostRegistryTable first = DistinctTable(0x10000);
  ASSERT_EQ(ExtInit(&first), 1);
  ExpectStored(first);

  const HostRegistryTable second = DistinctTable(0x20000);
  ASSERT_EQ(ExtInit(&second), 1);
  ExpectStored(second);
}

TEST(HostRegistryTableTest, NullTableIsRefusedAndTheEarlierTableStays) {
  const HostRegistryTable table = DistinctTable(0x30000);
  ASSERT_EQ(ExtInit(&table), 1);
  EXPECT_EQ(ExtInit(nullptr), 0);
  ExpectStored(table);
}

TEST(HostRegistryTableTest, StoredCopyOutlivesTheHostsTable) {
  auto hostTable = std::make_unique<HostRegistryTable>(DistinctTable(0x40000));
  const HostRegistryTable expected = *hostTable;
  ASSERT_EQ(ExtInit(hostTable.get()), 1);
  *hostTable = DistinctTable(0x50000);
  hostTable.reset();
  ExpectStored(expected);
}

TEST(HostRegistryTableTest, ReservedEntriesMayBeNull) {
  HostRegistryTable table = DistinctTable(0x60000);
  table.Reserved4 = nullptr;
  table.Reserved5 = nullptr;
  ASSERT_EQ(ExtInit(&table), 1);
  ExpectStored(table);
}

TEST(HostRegistryTableTest, ShutAnswersOneAndKeepsTheTable) {
  const HostRegistryTable table = DistinctTable(0x70000);
  ASSERT_EQ(ExtInit(&table), 1);
  EXPECT_EQ(ExtShut(), 1);
  EXPECT_EQ(ExtShut(), 1);
  ExpectStored(table);
}

}  // namespace
}  // namespace velmora
