// What the library relies on of ExpandEnvironmentStringsW, checked against the
// real kernel32 function in the windows build and the stand-in natively.
#include "Platform.h"

#include <gtest/gtest.h>

#include <string>

#include "EnvironmentVariable.h"
#include "HostCallText.h"
#include "HostRegistryTable.h"

namespace velmora {
namespace {

struct Expansion {
  DWORD result;
  std::u16string text;
};

Expansion Expand(const char16_t* source, DWORD size) {
  std::u16string destination(size, u'#');
  const DWORD result = ExpandEnvironmentStringsW(
      HostText(source), reinterpret_cast<LPWSTR>(destination.data()), size);
  return {result, destination};
}

TEST(ExpandEnvironmentStringsTest, ReplacesDefinedVariablesAndKeepsOthers) {
  EnvironmentVariable tools("VELMORA_TOOLS", "C:\\Tools");
  struct Case {
    const char16_t* source;
    std::u16string expanded;
  } cases[] = {
      {u"%VELMORA_TOOLS%\\bin", u"C:\\Tools\\bin"},
      {u"%VELMORA_TOOLS%%VELMORA_TOOLS%", u"C:\\ToolsC:\\Tools"},
      {u"no references", u"no references"},
      {u"%VELMORA_UNDEFINED%\\x", u"%VELMORA_UNDEFINED%\\x"},
      {u"100%", u"100%"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("source: '" + Printable(c.source) + "'");
    const Expansion expansion = Expand(c.source, 64);
    const auto length = static_cast<DWORD>(c.expanded.size());
    EXPECT_EQ(expansion.result, length + 1);
    EXPECT_EQ(expansion.text.substr(0, length + 1),
              c.expanded + std::u16string(1, u'\0'));
  }
}

TEST(ExpandEnvironmentStringsTest,
     ReportsRoomNeededWhenTheExpansionDoesNotFit) {
  EnvironmentVariable tools("VELMORA_TOOLS", "C:\\Tools");
  // "C:\Tools\bin" is 12 code units, 13 with its NUL.
  for (const DWORD size : {13u, 12u, 1u}) {
    SCOPED_TRACE("room for " + std::to_string(size) + " code units");
    EXPECT_EQ(Expand(u"%VELMORA_TOOLS%\\bin", size).result, 13u);
  }
}

}  // namespace
}  // namespace velmora
