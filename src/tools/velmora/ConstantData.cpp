#include "ConstantData.h"

#include <string_view>
#include <utility>

namespace velmora {

using namespace std::string_view_literals;

ConstantData::~ConstantData() = default;

void ConstantData::InitFromPath(std::u16string path) {
  const bool pavex = path.find(u"pavex.exe"sv) != std::u16string::npos;
  entries.try_emplace(NameId::ExeName,
                      pavex ? u"pavex6.exe"sv : u"kestrelix.exe"sv);
  entries.try_emplace(NameId::ExePath, std::move(path));
}

std::u16string ConstantData::GetString(NameId id) const {
  const auto entry = entries.find(id);
  return entry == entries.end() ? std::u16string() : entry->second;
}

}  // namespace velmora
