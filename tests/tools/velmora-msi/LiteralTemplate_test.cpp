// The log's lines as templates: each character that formatting gives a
// meaning to is written as its escape, and the template formats, as msi.dll
// formats a record's template in an installer session (MsiFormatRecordW), to
// the text it was made of.
#include "LiteralTemplate.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <msi.h>
#include <msiquery.h>

#include <string>

#include "CustomActionHost.h"
#include "StandardStream.h"

namespace velmora {
namespace {

TEST(LiteralTemplateTest, EachBracketAndBraceIsEscapedAndNothingElse) {
  const struct {
    std::wstring text;
    std::wstring literal;
  } cases[] = {
      {L"[", L"[\\[]"},
      {L"]", L"[\\]]"},
      {L"{", L"[\\{]"},
      {L"}", L"[\\}]"},
      {L"C:\\Tools\\[ProductName] {1}\\pavex.exe",
       L"C:\\Tools\\[\\[]ProductName[\\]] [\\{]1[\\}]\\pavex.exe"},
      {L"[1] [%TEMP] [#File] [\\[] {{x}}",
       L"[\\[]1[\\]] [\\[]%TEMP[\\]] [\\[]#File[\\]] [\\[]\\[\\[][\\]] "
       L"[\\{][\\{]x[\\}][\\}]"},
      {L"no brackets: C:\\Program Files (x86)\\a;b",
       L"no brackets: C:\\Program Files (x86)\\a;b"},
      {L"", L""},
  };
  for (const auto& [text, literal] : cases) {
    EXPECT_EQ(LiteralTemplate(text), literal) << Utf8(text);
  }
}

// What msi.dll makes of the template in the session of an empty package.
std::wstring Formatted(const CustomActionHost& host,
                       const std::wstring& record) {
  const MSIHANDLE handle = MsiCreateRecord(1);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(MsiRecordSetStringW(handle, 0, record.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(MsiRecordSetStringW(handle, 1, L"FIELD"), ERROR_SUCCESS);
  wchar_t text[512];
  DWORD length = std::size(text);
  EXPECT_EQ(MsiFormatRecordW(host.Session(), handle, text, &length),
            ERROR_SUCCESS);
  MsiCloseHandle(handle);
  return std::wstring(text, length);
}

TEST(LiteralTemplateTest, FormatsToTheTextItWasMadeOf) {
  const CustomActionHost host;
  ASSERT_TRUE(host.Ready());
  for (const std::wstring text :
       {L"C:\\Tools\\[ProductName] {1}\\pavex.exe", L"[1] and {[1]}",
        L"{a}[b]{c}", L"C:\\Tools\\pavex.exe"}) {
    // The text itself formats to other text: [1] is the record's field.
    EXPECT_EQ(Formatted(host, LiteralTemplate(text)), text) << Utf8(text);
  }
  EXPECT_EQ(Formatted(host, L"[1] and {[1]}"), L"FIELD and FIELD");
}

}  // namespace
}  // namespace velmora
