#include "HostCallText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(HostCallTextTest, PrintableShowsPathsAsTheyAreAndEscapesTheRest) {
  struct Case {
    std::u16string text;
    std::string shown;
  } cases[] = {
      {u"C:\\Program Files\\Pavex\\pavex.exe",
       "C:\\Program Files\\Pavex\\pavex.exe"},
      {u"\\\\server\\share\\pavex.exe", "\\\\server\\share\\pavex.exe"},
      {u"C:\\\u00dc\\pavex.exe", "C:\\\\x{dc}\\pavex.exe"},
      // The same characters as the escape above, typed: two backslashes, then
      // x{dc}. The second backslash is escaped, so the two read apart.
      {u"C:\\\\x{dc}\\pavex.exe", "C:\\\\x{5c}x{dc}\\pavex.exe"},
      {u"C:\\x{dc}", "C:\\x{5c}x{dc}"},
      {u"C:\\x\\{", "C:\\x\\{"},
      {u"x{dc}", "x{dc}"},
      {u"C:\\", "C:\\"},
      {u"\t\u6f22\U0001D11E", "\\x{9}\\x{6f22}\\x{d834}\\x{dd1e}"},
      {std::u16string(1, u'\xd800') + u"\\", "\\x{d800}\\"},
      {std::u16string(1, u'\0'), "\\x{0}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Printable(c.text), c.shown) << "for " << c.shown;
  }
}

// The text that Printable's form says shown stands for, read as its header
// describes it: "\x{" begins an escape that runs to "}", and every other
// character stands for itself. nullopt when shown is not of that form.
std::optional<std::u16string> ReadBack(const std::string& shown) {
  std::u16string text;
  for (std::size_t at = 0; at < shown.size();) {
    if (shown.compare(at, 3, "\\x{") != 0) {
      text.push_back(static_cast<char16_t>(shown[at]));
      ++at;
      continue;
    }
    const std::size_t end = shown.find('}', at);
    const std::string hex = shown.substr(at + 3, end - at - 3);
    if (end == std::string::npos || hex.empty() || hex.size() > 4 ||
        hex.find_first_not_of("0123456789abcdef") != std::string::npos ||
        (hex.size() > 1 && hex[0] == '0')) {
      return std::nullopt;
    }
    text.push_back(static_cast<char16_t>(std::stoul(hex, nullptr, 16)));
    at = end + 1;
  }
  return text;
}

// Every text of up to five code units from those that make or resemble an
// escape reads back from its printable form as itself, so no two texts share
// one.
TEST(HostCallTextTest, PrintableReadsBackAsTheTextItWasMadeFrom) {
  const std::u16string alphabet = u"\\x{}d\u00dc";
  std::vector<std::u16string> texts = {u""};
  for (std::size_t begin = 0, length = 1; length <= 5; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const char16_t unit : alphabet) {
        texts.push_back(texts[i] + unit);
      }
    }
    begin = end;
  }
  for (const std::u16string& text : texts) {
    const std::string shown = Printable(text);
    ASSERT_EQ(ReadBack(shown), text) << "shown as " << shown;
  }
}

}  // namespace
}  // namespace velmora
