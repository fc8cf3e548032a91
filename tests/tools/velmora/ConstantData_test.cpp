#include "ConstantData.h"

#include <gtest/gtest.h>

#include "HostCallText.h"

namespace velmora {
namespace {

TEST(ConstantDataTest, IdsWithoutAnEntryGiveTheEmptyString) {
  ConstantData fresh;
  EXPECT_EQ(fresh.GetString(NameId::ExeName), u"");
  EXPECT_EQ(fresh.GetString(NameId::ExePath), u"");

  ConstantData filled;
  filled.InitFromPath(u"C:\\pavex.exe");
  for (std::int32_t id : {0, 3, -1, -2147483647 - 1, 2147483647}) {
    EXPECT_EQ(filled.GetString(static_cast<NameId>(id)), u"") << "id " << id;
  }
}

TEST(ConstantDataTest, ExeNameIsPavex6WhereverPavexExeOccurs) {
  struct Case {
    const char16_t* path;
    const char16_t* exeName;
  } cases[] = {
      {u"C:\\Program Files\\Pavex\\pavex.exe", u"pavex6.exe"},
      {u"C:\\pavex.exe.d\\tool.exe", u"pavex6.exe"},
      {u"C:\\bin\\mypavex.exe2", u"pavex6.exe"},
      {u"C:\\kestrelix.exe\\pavex.exe", u"pavex6.exe"},
      {u"C:\\pavex.exe\\kestrelix.exe", u"pavex6.exe"},
      {u"C:\\Tools\\kestrelix.exe", u"kestrelix.exe"},
      {u"C:\\Tools\\other.exe", u"kestrelix.exe"},
      {u"", u"kestrelix.exe"},
      {u"C:\\Pavex\\PAVEX.EXE", u"kestrelix.exe"},
      {u"C:\\Pavex\\Pavex.exe", u"kestrelix.exe"},
      {u"C:\\Pavex\\pavex6.exe", u"kestrelix.exe"},
  };
  for (const Case& c : cases) {
    ConstantData names;
    names.InitFromPath(c.path);
    EXPECT_EQ(names.GetString(NameId::ExeName), c.exeName) << Printable(c.path);
    EXPECT_EQ(names.GetString(NameId::ExePath), c.path) << Printable(c.path);
  }
}

TEST(ConstantDataTest, ExePathIsThePathExactlyAsGiven) {
  const std::u16string path = u"  c:/Mixed\\Case/ pavex.exe \\ ";
  ConstantData names;
  names.InitFromPath(path);
  EXPECT_EQ(names.GetString(NameId::ExePath), path);
}

TEST(ConstantDataTest, SecondInitFromPathChangesNothing) {
  ConstantData names;
  names.InitFromPath(u"C:\\Tools\\kestrelix.exe");
  names.InitFromPath(u"D:\\pavex.exe");
  EXPECT_EQ(names.GetString(NameId::ExeName), u"kestrelix.exe");
  EXPECT_EQ(names.GetString(NameId::ExePath), u"C:\\Tools\\kestrelix.exe");
}

}  // namespace
}  // namespace velmora
