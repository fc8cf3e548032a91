#include "PathForm.h"

#include <gtest/gtest.h>

#include <string>

#include "HostCallText.h"

namespace velmora {
namespace {

TEST(PathFormTest, OnlyDriveAbsoluteUncAndNamespacePathsAreFull) {
  using Kind = PathForm::Kind;
  const struct {
    std::wstring path;
    Kind kind;
  } cases[] = {
      {L"C:\\Program Files\\Pavex\\pavex.exe", Kind::Full},
      {L"z:/Tools/pavex.exe", Kind::Full},
      {L"C:\\Tools\\..\\pavex.exe", Kind::Full},
      {L"\\\\server\\share\\pavex.exe", Kind::Full},
      {L"//server/share/pavex.exe", Kind::Full},
      {L"\\\\?\\C:\\Tools\\pavex.exe", Kind::Full},
      {L"\\\\?\\UNC\\server\\share\\pavex.exe", Kind::Full},
      {L"\\\\.\\C:\\Tools\\pavex.exe", Kind::Full},
      {L"pavex.exe", Kind::Relative},
      {L".\\sub\\..\\pavex.exe", Kind::Relative},
      {L"..\\pavex.exe", Kind::Relative},
      {L"C:pavex.exe", Kind::Relative},
      {L"C:", Kind::Relative},
      {L"\\pavex.exe", Kind::Relative},
      {L"\\\\server\\pavex.exe", Kind::Relative},
      {L"\\\\server\\share\\", Kind::Relative},
      {L"\\\\\\share\\pavex.exe", Kind::Relative},
      {L"/usr/bin/pavex.exe", Kind::NotWindows},
      {L"C:\\Tools\\a|b\\pavex.exe", Kind::NotWindows},
      {L"pavex.exe*", Kind::NotWindows},
  };
  for (const auto& [path, kind] : cases) {
    EXPECT_EQ(FormOf(path).kind, kind) << "for " << Printable(path);
  }
}

TEST(PathFormTest, APathThatIsNoWindowsPathSaysWhy) {
  const std::string noName = ", which no Windows file name can hold";
  const struct {
    std::wstring path;
    std::string reason;
  } cases[] = {
      {L"/usr/bin/pavex.exe", "it begins with /, as a Unix path does"},
      {L"C:\\Tools\\<pavex>.exe", "it holds '<'" + noName},
      {L"C:\\Tools\\pavex.exe>", "it holds '>'" + noName},
      {L"C:\\\"Tools\"\\pavex.exe", "it holds '\"'" + noName},
      {L"C:\\Tools|x\\pavex.exe", "it holds '|'" + noName},
      {L"C:\\Tools\\pavex?.exe", "it holds '?'" + noName},
      {L"C:\\Tools\\*\\pavex.exe", "it holds '*'" + noName},
      {L"C:\\Tools\\\tpavex.exe",
       "it holds the control character U+0009" + noName},
      {L"C:\\Tools:x\\pavex.exe",
       "it holds ':' other than after a drive letter" + noName},
      {L"1:\\pavex.exe",
       "it holds ':' other than after a drive letter" + noName},
      {L"/C:\\pavex.exe",
       "it holds ':' other than after a drive letter" + noName},
  };
  for (const auto& [path, reason] : cases) {
    const PathForm form = FormOf(path);
    EXPECT_EQ(form.kind, PathForm::Kind::NotWindows)
        << "for " << Printable(path);
    EXPECT_EQ(form.reason, reason) << "for " << Printable(path);
  }
}

}  // namespace
}  // namespace velmora
