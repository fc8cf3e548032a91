#include "AppPathsPlan.h"

#include <memory>

#include "ConstantData.h"

namespace velmora {

void BuildAppPathsPlan(RegWriteRequestList& list, std::u16string path) {
  ConstantData names;
  names.InitFromPath(path);
  const std::u16string keyPath =
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" +
      names.GetString(NameId::ExeName);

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
