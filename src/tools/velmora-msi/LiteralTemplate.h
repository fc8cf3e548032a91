// Text made into a Windows Installer record template that formats to the
// text itself. Formatting gives [ and ] (around a property, a field or an
// escape) and { and } (around a group) a meaning; each of them is written as
// its escape, [\c], which formats to c, and every other character as it is.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The template of text: "C:\Tools\[1]" becomes "C:\Tools\[\[]1[\]]".
std::wstring LiteralTemplate(std::wstring_view text);

}  // namespace velmora
