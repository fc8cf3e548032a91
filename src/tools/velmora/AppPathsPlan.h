// The App Paths plan: which values register one executable path.
#pragma once

#include <string>

#include "RegWriteRequestList.h"

namespace velmora {

// Appends to list, for the key "SOFTWARE\Microsoft\Windows\CurrentVersion\App
// Paths\" + ("pavex6.exe" when path contains "pavex.exe", else
// "kestrelix.exe"), first the default value holding path and then, when path
// holds a backslash, the value "Path" holding the text before the last
// backslash (empty when that is the first code unit). Allocation failures and
// the list's length error pass to the caller; requests already appended stay
// in the list.
void BuildAppPathsPlan(RegWriteRequestList& list, std::u16string path);

}  // namespace velmora
