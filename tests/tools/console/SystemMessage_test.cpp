// The system's text for an error code, on one line and with the number.
#include "SystemMessage.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "StandardStream.h"

namespace velmora {
namespace {

TEST(SystemMessageTest, IsTheSystemsTextOnOneLineThenTheNumber) {
  for (const DWORD code :
       {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_MOD_NOT_FOUND},
        DWORD{ERROR_FILE_NOT_FOUND}}) {
    const std::string message = SystemMessage(code);
    EXPECT_TRUE(std::regex_match(
        message,
        std::regex("[^\r\n]*[^ \r\n] \\(" + std::to_string(code) + "\\)")))
        << message;
    EXPECT_FALSE(message.starts_with("unknown error")) << message;
  }
}

TEST(SystemMessageTest, SaysUnknownWhereTheSystemHasNoText) {
  // Codes with bit 29 set are the applications' own, never the system's.
  EXPECT_EQ(SystemMessage(0x20000001), "unknown error (536870913)");
}

// The system's own rendering of code's text with fileName as its one insert
// (FormatMessageW with an argument array), on one line, then the number.
std::string WithInsertBySystem(DWORD code, const wchar_t* fileName) {
  const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(fileName)};
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
      reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
  EXPECT_NE(buffer, nullptr) << "no text for " << code;
  std::wstring text(buffer != nullptr ? buffer : L"", length);
  LocalFree(buffer);
  for (wchar_t& unit : text) {
    if (unit == L'\r' || unit == L'\n') {
      unit = L' ';
    }
  }
  text.erase(text.find_last_not_of(L' ') + 1);
  return Utf8(text) + " (" + std::to_string(code) + ")";
}

// A file's error names the file where the system's text has its insert, as
// the system itself puts it in; a name that holds an insert of its own is
// put in as it stands.
TEST(SystemMessageTest, PutsTheFileInAsTheSystemPutsItsInsertIn) {
  for (const wchar_t* fileName :
       {L"C:\\Tools\\x.dll", L"C:\\100%1\\%2%%.dll"}) {
    const std::string message = SystemMessage(ERROR_BAD_EXE_FORMAT, fileName);
    EXPECT_EQ(message, WithInsertBySystem(ERROR_BAD_EXE_FORMAT, fileName));
    EXPECT_NE(message.find(Utf8(fileName)), std::string::npos) << message;
  }
  // A text without an insert is the same with a file as without.
  EXPECT_EQ(SystemMessage(ERROR_ACCESS_DENIED, L"C:\\x.dll"),
            SystemMessage(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace velmora
