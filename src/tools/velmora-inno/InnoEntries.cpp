// velmora-inno.dll's entries (InnoEntries.h). velmora's own units are linked
// in through the registration core: registering is the library's ExtSet with
// advapi32's registry functions as the host table, read back; the key to
// remove is the one the library's plan names for the path. So nothing here
// repeats the library's rules, and each change tells the shell once.
#include "InnoEntries.h"

#include <algorithm>
#include <string>
#include <vector>

#include "InnoResult.h"
#include "Registration.h"
#include "StandardStream.h"

namespace velmora {
namespace {

// The last call's lines, for VelmoraInnoLines: Setup and the uninstaller run
// their script on one thread, so one text serves the process.
std::wstring lastLines;

// How the access advice names Setup or the uninstaller, and the per-user form
// of an Inno Setup installation: its non administrative install mode.
AdviceWords InnoWords(bool uninstaller) {
  return {.program = uninstaller ? "the uninstaller" : "the setup",
          .perUserRegister =
              ", or install for the current user only (non administrative "
              "install mode: PrivilegesRequired=lowest, or /CURRENTUSER)",
          .perUserRemove =
              " (a registration made in non administrative install mode is "
              "removed by that installation's uninstaller)"};
}

// Keeps the outcome's lines, and its access advice, for VelmoraInnoLines.
void Keep(const Outcome& outcome, const RegistrationSettings& settings,
          bool unregister) {
  std::wstring text;
  for (const std::string& line :
       LinesWithAdvice(outcome, settings, unregister)) {
    text += (text.empty() ? L"" : L"\n") + Utf16(line);
  }
  lastLines = std::move(text);
}

INT Run(LPCWSTR path, INT perUser, INT uninstaller, bool unregister) {
  try {
    lastLines.clear();
    const std::wstring text = path != nullptr ? path : L"";
    const RegistrationSettings settings{.perUser = perUser != 0,
                                        .words = InnoWords(uninstaller != 0)};
    const Outcome outcome =
        unregister ? Unregister(settings, text) : Register(settings, text);
    Keep(outcome, settings, unregister);
    return InnoResultOf(outcome.result);
  } catch (...) {
    try {
      lastLines = L"memory ran out; the call did not finish";
    } catch (...) {
    }
    return kVelmoraInnoOutOfMemory;
  }
}

}  // namespace
}  // namespace velmora

extern "C" INT WINAPI VelmoraInnoRegister(LPCWSTR path, INT perUser,
                                          INT uninstaller) {
  return velmora::Run(path, perUser, uninstaller, false);
}

extern "C" INT WINAPI VelmoraInnoUnregister(LPCWSTR path, INT perUser,
                                            INT uninstaller) {
  return velmora::Run(path, perUser, uninstaller, true);
}

extern "C" INT WINAPI VelmoraInnoLines(LPWSTR buffer, INT size) {
  const std::wstring& text = velmora::lastLines;
  if (buffer != nullptr && size > 0) {
    const std::size_t copied =
        std::min(text.size(), static_cast<std::size_t>(size) - 1);
    text.copy(buffer, copied);
    buffer[copied] = L'\0';
  }
  return static_cast<INT>(text.size());
}
