// The system's own words for a Windows error code, for messages that a person
// acts on.
#pragma once

#include <windows.h>

#include <string>

namespace velmora {

// The system's text for code (FormatMessageW, in the user's language) with the
// number after it, as UTF-8 on one line: "Access denied. (5)". Where the system
// has no text for code: "unknown error (code)".
std::string SystemMessage(DWORD code);

}  // namespace velmora
