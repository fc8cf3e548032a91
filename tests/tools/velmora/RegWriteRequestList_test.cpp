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

// Both constructors make a string request that keeps copies of the strings
// it was given, empty ones included.
TEST(RegWriteRequestTest, StringRequestKeepsItsStringsAndHasNoDword) {
  const struct {
    const char* what;
    RegWriteRequest request;
    const char16_t* keyPath;
    const char16_t* valueName;
    const char16_t* stringData;
  } cases[] = {
      {"the default value", RegWriteRequest(u"SOFTWARE\\K", u"C:\\a.exe"),
       u"SOFTWARE\\K", u"", u"C:\\a.exe"},
      {"a named value", RegWriteRequest(u"SOFTWARE\\K", u"Path", u"C:\\dir"),
       u"SOFTWARE\\K", u"Path", u"C:\\dir"},
      {"a named value of empty strings", RegWriteRequest(u"", u"", u""), u"",
       u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.request.keyPath, c.keyPath);
    EXPECT_EQ(c.request.valueName, c.valueName);
    EXPECT_TRUE(c.request.isString);
    EXPECT_EQ(c.request.stringData, c.stringData);
    EXPECT_EQ(c.request.dwordData, 0u);
  }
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
