#include "AppPathsPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostCallText.h"

namespace velmora {
namespace {

const std::u16string kPavexKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";
const std::u16string kKestrelixKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kestrelix.exe";

// A request as "keyPath | valueName | stringData".
std::string Row(const std::u16string& key, const std::u16string& name,
                const std::u16string& data) {
  return Printable(key) + " | " + Printable(name) + " | " + Printable(data);
}

// The plan's requests as rows, each checked to be a string request.
std::vector<std::string> Plan(const std::u16string& path) {
  RegWriteRequestList list;
  BuildAppPathsPlan(list, path);
  std::vector<std::string> requests;
  for (const auto& request : list.All()) {
    EXPECT_TRUE(request->isString);
    EXPECT_EQ(request->dwordData, 0u);
    requests.push_back(
        Row(request->keyPath, request->valueName, request->stringData));
  }
  return requests;
}

TEST(AppPathsPlanTest, DefaultValueFirstThenTheFolderBeforeTheLastBackslash) {
  struct Case {
    std::u16string path;
    std::vector<std::string> requests;
  } cases[] = {
      {u"C:\\Program Files\\Pavex\\pavex.exe",
       {Row(kPavexKey, u"", u"C:\\Program Files\\Pavex\\pavex.exe"),
        Row(kPavexKey, u"Path", u"C:\\Program Files\\Pavex")}},
      {u"kestrelix.exe", {Row(kKestrelixKey, u"", u"kestrelix.exe")}},
      {u"\\pavex.exe",
       {Row(kPavexKey, u"", u"\\pavex.exe"), Row(kPavexKey, u"Path", u"")}},
      {u"C:\\Tools\\kestrelix.exe\\",
       {Row(kKestrelixKey, u"", u"C:\\Tools\\kestrelix.exe\\"),
        Row(kKestrelixKey, u"Path", u"C:\\Tools\\kestrelix.exe")}},
      {u"C:/Tools/pavex.exe", {Row(kPavexKey, u"", u"C:/Tools/pavex.exe")}},
      {u"C:\\Mixed/dir\\sub/kestrelix.exe",
       {Row(kKestrelixKey, u"", u"C:\\Mixed/dir\\sub/kestrelix.exe"),
        Row(kKestrelixKey, u"Path", u"C:\\Mixed/dir")}},
      {u"D:\\kestrelix.exe\\pavex.exe",
       {Row(kPavexKey, u"", u"D:\\kestrelix.exe\\pavex.exe"),
        Row(kPavexKey, u"Path", u"D:\\kestrelix.exe")}},
      {u"D:\\pavex.exe.d\\run.exe",
       {Row(kPavexKey, u"", u"D:\\pavex.exe.d\\run.exe"),
        Row(kPavexKey, u"Path", u"D:\\pavex.exe.d")}},
      {u"D:\\bin\\oldkestrelix.exe.bak",
       {Row(kKestrelixKey, u"", u"D:\\bin\\oldkestrelix.exe.bak"),
        Row(kKestrelixKey, u"Path", u"D:\\bin")}},
      {u"D:\\Pavex\\PAVEX.EXE",
       {Row(kKestrelixKey, u"", u"D:\\Pavex\\PAVEX.EXE"),
        Row(kKestrelixKey, u"Path", u"D:\\Pavex")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Plan(c.path), c.requests) << Printable(c.path);
  }
}

TEST(AppPathsPlanTest, AppendsAfterWhatTheListAlreadyHolds) {
  RegWriteRequestList list;
  list.Append(std::make_unique<RegWriteRequest>(u"earlier", u"x"));
  BuildAppPathsPlan(list, u"C:\\pavex.exe");
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.All().front()->keyPath, u"earlier");
}

TEST(AppPathsPlanTest, LengthErrorLeavesTheAppendedRequestsInTheList) {
  RegWriteRequestList list(1);
  EXPECT_THROW(BuildAppPathsPlan(list, u"C:\\Tools\\pavex.exe"),
               std::length_error);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.All().front()->valueName, u"");
}

}  // namespace
}  // namespace velmora
