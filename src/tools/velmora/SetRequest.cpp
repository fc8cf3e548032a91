// ExtSet: registers one executable path under App Paths through the stored
// host table, then tells the shell that file associations changed.
#include <velmora.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "AppPathsPlan.h"
#include "HostRegistryTable.h"
#include "Platform.h"
#include "RegWriteRequestList.h"
#include "RequestExecutor.h"

namespace {

using namespace std::string_view_literals;

// MAX_PATH: a path has at most 259 code units and its NUL.
constexpr std::size_t kPathBufferUnits = 260;

// Every entry the library calls is set: a table that lacks one (no ExtInit
// yet, or a host that left one null) would be called through null.
bool TableIsUsable(const HostRegistryTable& table) {
  return table.CreateKey != nullptr && table.OpenKey != nullptr &&
         table.SetValue != nullptr && table.QueryValue != nullptr &&
         table.CloseKey != nullptr;
}

// Whether name occurs in text, exactly and case-sensitively, anywhere.
bool Contains(std::u16string_view text, std::u16string_view name) {
  return std::search(text.begin(), text.end(), name.begin(), name.end()) !=
         text.end();
}

void NotifyAssociationsChanged() {
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace

extern "C" BOOL WINAPI ExtSet(LPCWSTR path) {
  using namespace velmora;
  if (path == nullptr || !TableIsUsable(StoredHostTable())) {
    return 0;
  }
  // Copies at most the buffer's 260 code units of the caller's text: a path
  // without its NUL among them does not fit and is refused, never truncated.
  char16_t buffer[kPathBufferUnits];
  const auto* text = reinterpret_cast<const char16_t*>(path);
  std::size_t length = 0;
  while (length < kPathBufferUnits && text[length] != u'\0') {
    buffer[length] = text[length];
    ++length;
  }
  if (length == kPathBufferUnits) {
    return 0;
  }
  buffer[length] = u'\0';

  // The names are searched for in the copied text itself, so a refused path
  // costs no allocation.
  const std::u16string_view copied(buffer, length);
  if (!Contains(copied, u"kestrelix.exe"sv) &&
      !Contains(copied, u"pavex.exe"sv)) {
    return 0;
  }

  // No exception leaves the export: running out of memory (or the list's
  // length error) releases everything built so far on the way here, closes
  // any key held, and answers 0. Once the executor has started, values may
  // have been written, so the shell is told all the same.
  bool applying = false;
  try {
    RegWriteRequestList list;
    // The path string is made once, as the plan's own copy: ExtSet needs it
    // no further.
    BuildAppPathsPlan(list, std::u16string(copied));
    applying = true;
    ApplyRequestList(list);
    list.ReleaseAll();
  } catch (...) {
    if (applying) {
      NotifyAssociationsChanged();
    }
    return 0;
  }
  NotifyAssociationsChanged();
  return 1;
}
