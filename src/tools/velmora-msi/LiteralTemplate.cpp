#include "LiteralTemplate.h"

namespace velmora {

std::wstring LiteralTemplate(std::wstring_view text) {
  std::wstring literal;
  for (const wchar_t unit : text) {
    if (unit == L'[' || unit == L']' || unit == L'{' || unit == L'}') {
      literal += L"[\\";
      literal += unit;
      literal += L']';
    } else {
      literal += unit;
    }
  }
  return literal;
}

}  // namespace velmora
