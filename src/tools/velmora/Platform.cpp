// Stand-ins for the kernel32 and shell32 functions, for the native build only:
// written from what the library relies on, not from anything Windows does
// beyond that.
#include "Platform.h"

#include <cstdlib>
#include <string>

namespace {

thread_local velmora::ShellNotifyObserver shellNotifyObserver = nullptr;

// The value of the environment variable named by UTF-16 name, widened byte by
// byte; false when it is not set or the name is not plain ASCII.
bool LookUpVariable(std::u16string_view name, std::u16string& value) {
  std::string narrow;
  for (char16_t unit : name) {
    if (unit == u'\0' || unit > 0x7F) {
      return false;
    }
    narrow.push_back(static_cast<char>(unit));
  }
  const char* found = std::getenv(narrow.c_str());
  if (found == nullptr) {
    return false;
  }
  value.clear();
  for (const char* p = found; *p != '\0'; ++p) {
    value.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  }
  return true;
}

}  // namespace

extern "C" DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR source,
                                                  LPWSTR destination,
                                                  DWORD size) {
  const std::u16string_view text(source);
  std::u16string expanded;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t open = text.find(u'%', position);
    if (open == std::u16string_view::npos) {
      expanded.append(text.substr(position));
      break;
    }
    expanded.append(text.substr(position, open - position));
    const std::size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      expanded.append(text.substr(open));
      break;
    }
    std::u16string value;
    if (close > open + 1 &&
        LookUpVariable(text.substr(open + 1, close - open - 1), value)) {
      expanded.append(value);
      position = close + 1;
    } else {
      // Not a reference: keep "%NAME" and let the closing '%' open the next.
      expanded.append(text.substr(open, close - open));
      position = close;
    }
  }
  const DWORD needed = static_cast<DWORD>(expanded.size() + 1);
  if (needed <= size) {
    expanded.copy(destination, expanded.size());
    destination[expanded.size()] = u'\0';
  }
  return needed;
}

extern "C" void WINAPI SHChangeNotify(LONG eventId, UINT flags, LPCVOID item1,
                                      LPCVOID item2) {
  if (shellNotifyObserver != nullptr) {
    shellNotifyObserver(eventId, flags, item1, item2);
  }
}

void velmora::SetShellNotifyObserver(ShellNotifyObserver observer) {
  shellNotifyObserver = observer;
}
