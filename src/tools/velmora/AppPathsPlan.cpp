#include "AppPathsPlan.h"

#include <memory>
#include <string_view>
#include <utility>

#include "ConstantData.h"

namespace velmora {
namespace {

constexpr std::u16string_view kAppPathsPrefix =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

}  // namespace

void BuildAppPathsPlan(RegWriteRequestList& list, std::u16string path) {
  ConstantData names;
  // The table takes the plan's copy of the path: the plan reads the path back
  // from the table only.
  names.InitFromPath(std::move(path));
  const std::u16string exeName = names.GetString(NameId::ExeName);
  std::u16string keyPath;
  keyPath.reserve(kAppPathsPrefix.size() + exeName.size());
  keyPath.append(kAppPathsPrefix).append(exeName);

  const std::u16string exePath = names.GetString(NameId::ExePath);
  list.Append(std::make_unique<RegWriteRequest>(keyPath, exePath));

  const std::size_t lastBackslash = exePath.rfind(u'\\');
  if (lastBackslash == std::u16string::npos) {
    return;
  }
  const std::u16string folder = exePath.substr(0, lastBackslash);
  list.Append(std::make_unique<RegWriteRequest>(keyPath, u"Path", folder));
}

}  // namespace velmora
