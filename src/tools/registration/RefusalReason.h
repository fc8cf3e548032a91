// Why velmora.dll refused a path, for the person who gave it. The library
// accepts a path that contains "kestrelix.exe" or "pavex.exe", matched exactly,
// letter case included; a refused path most often holds one of them in another
// case, or neither.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velmora {

// The names that the library accepts, in the order it searches for them:
// "kestrelix.exe", "pavex.exe".
std::span<const std::wstring_view> AcceptedNames();

// As UTF-8, to follow "refused: PATH: ": 'it holds "Pavex.exe", not
// "pavex.exe" (...)', 'it holds neither "kestrelix.exe" nor "pavex.exe"', or,
// for a path that holds a name, 'memory ran out in velmora.dll (...)'.
std::string RefusalReason(std::wstring_view path);

// The line of a refused path: "refused: PATH: " and RefusalReason, the empty
// path named as "an empty path".
std::string RefusedLine(std::wstring_view path);

// Whether path holds "kestrelix.exe" or "pavex.exe", exactly: the library
// refuses no such path that fits its buffer, so its 0 for one means that it
// ran out of memory.
bool HoldsAName(std::wstring_view path);

}  // namespace velmora
