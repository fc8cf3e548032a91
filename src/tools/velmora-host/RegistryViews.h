// Whether the 32-bit and the 64-bit registry view of a key are one key. On
// 32-bit Windows there is one view; on 64-bit Windows a key is either shared
// by the views or redirected, the 32-bit view's below Wow6432Node (App Paths
// is shared from Windows 7 on, and was redirected before). The registry's own
// name of the key that each view opens tells them apart.
#pragma once

#include <windows.h>

#include <string>

namespace velmora {

// False when root\keyPath opened in the 32-bit view (KEY_WOW64_32KEY) is
// another key than in the 64-bit view (KEY_WOW64_64KEY), or is there in one
// view only; true when both open the same key, when neither view has it, and
// when either cannot be opened or named for another reason (this process's
// own view then stands for both). The opens and closes are traced as
// TracedRegistry.h says.
bool ViewsAreOneKey(HKEY root, const std::wstring& keyPath, bool trace);

}  // namespace velmora
