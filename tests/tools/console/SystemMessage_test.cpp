// The system's text for an error code, on one line and with the number.
#include "SystemMessage.h"

#include <gtest/gtest.h>

#include <regex>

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

}  // namespace
}  // namespace velmora
