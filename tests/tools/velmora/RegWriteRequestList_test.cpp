/*
 * Checks the write requests and the list that owns them. A request is built from two strings,
 * which leaves the value name empty, or from three, and both forms are marked as strings with a
 * zero number. The list takes over requests through unique_ptr, keeps them in the order of Append,
 * can be filled again after ReleaseAll, and throws once its limit is reached.
 */
#include "RegWriteRequestList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Copies the key paths in list order, so that one comparison checks content and order together.
std::vector<std::u16string> Keys(const RegWriteRequestList& list) {
  std::vector<std::u16string> keys;
  for (const auto& request : list.All()) {
    keys.push_back(request->keyPath);
  }
  return keys;
}

std::unique_ptr<RegWriteRequest> Request(const char16_t* key) {
  return std::make_unique<RegWriteRequest>(key, u"data");
}

TEST(RegWriteRequestTest, DefaultValueRequestHasNoNameAndIsAString) {
  const RegWriteRequest request(u"SOFTWARE\\K", u"C:\\a.exe");
  EXPECT_EQ(request.keyPath, u"SOFTWARE\\K");
  EXPECT_EQ(request.valueName, u"");
  EXPECT_TRUE(request.isString);
  EXPECT_EQ(request.stringData, u"C:\\a.exe");
  EXPECT_EQ(request.dwordData, 0u);
}

TEST(RegWriteRequestTest, NamedValueRequestKeepsItsStringsEmptyOnesIncluded) {
  const RegWriteRequest named(u"SOFTWARE\\K", u"Path", u"C:\\dir");
  EXPECT_EQ(named.keyPath, u"SOFTWARE\\K");
  EXPECT_EQ(named.valueName, u"Path");
  EXPECT_TRUE(named.isString);
  EXPECT_EQ(named.stringData, u"C:\\dir");
  EXPECT_EQ(named.dwordData, 0u);

  const RegWriteRequest empty(u"", u"", u"");
  EXPECT_EQ(empty.keyPath, u"");
  EXPECT_EQ(empty.valueName, u"");
  EXPECT_EQ(empty.stringData, u"");
  EXPECT_TRUE(empty.isString);
}

TEST(RegWriteRequestListTest, NewListIsEmptyAndReleasingItDoesNothing) {
  RegWriteRequestList list;
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(Keys(list).empty());
  list.ReleaseAll();
  EXPECT_EQ(list.Count(), 0u);
}

TEST(RegWriteRequestListTest,
     KeepsTheOrderOfAppendAndTakesAppendsAfterRelease) {
  RegWriteRequestList list;
  list.Append(Request(u"first"));
  list.Append(Request(u"second"));
  list.Append(Request(u"third"));
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(Keys(list),
            (std::vector<std::u16string>{u"first", u"second", u"third"}));

  list.ReleaseAll();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(Keys(list).empty());

  list.Append(Request(u"again"));
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(Keys(list), std::vector<std::u16string>{u"again"});
}

TEST(RegWriteRequestListTest, ProductionLimitIsOneLessThanTwoToTheThirty) {
  // 2^30 is 1073741824, and the limit is one less.
  EXPECT_EQ(RegWriteRequestList::kMaxRequests, 1073741823u);
}

TEST(RegWriteRequestListTest,
     AppendAtTheLimitThrowsLengthErrorAndChangesNothing) {
  // A limit passed to the constructor lets the test reach the boundary with two requests instead
  // of a billion.
  RegWriteRequestList list(2);
  list.Append(Request(u"first"));
  list.Append(Request(u"second"));
  try {
    list.Append(Request(u"third"));
    FAIL() << "Append past the limit did not throw";
  } catch (const std::length_error& error) {
    // The message is compared as well as the type, so rewording it breaks this test.
    EXPECT_STREQ(error.what(), "list<T> too long");
  }
  // The limit has to be checked before anything is linked in; otherwise the count or the order
  // would differ after the throw.
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(Keys(list), (std::vector<std::u16string>{u"first", u"second"}));
}

}  // namespace
}  // namespace velmora
