// VelmoraNsis.dll's entries, the plug-in through which an NSIS installer
// registers its executable under App Paths with velmora and removes that
// registration again (velmora.nsh's macros call them):
//
//   VelmoraNsis::Register PATH         under HKEY_LOCAL_MACHINE
//   VelmoraNsis::RegisterUser PATH     under HKEY_CURRENT_USER
//   VelmoraNsis::Unregister PATH       removes what Register wrote for PATH
//   VelmoraNsis::UnregisterUser PATH   removes what RegisterUser wrote
//
// Each pops exactly its one argument, PATH ("" when the stack is empty), and
// pushes exactly, from the top: the result, the number N of lines, then the
// N lines that say what happened (the registration core's lines, then
// "advice: ..." when the registry refused access), for the installer's
// details. The result is 1 when Register accepted PATH (registered, or
// accepted but not written) and when Unregister removed the key, else 0. The
// error flag is set when PATH was accepted but not written, when the registry
// refused the removal, and when memory ran out (then the answer is 0, 1 and a
// line that says so, or the core's "not written: ..." line when memory ran
// out while it noted the registry's answers); it is left as it was
// otherwise. Only when not even the three stack entries of that answer can be
// allocated, first of all, is nothing popped or pushed, with the error flag
// set. No call shows UI; no exception leaves an entry. The first call asks
// NSIS to keep the plug-in loaded until the installer ends.
//
// velmora's own units are linked in, through the registration core: the
// plug-in needs nothing but the system's DLLs, and each change tells the shell
// once. Its calls are made in the process's own registry view (SetRegView
// changes only NSIS's own registry instructions); App Paths is one key that
// both views share.
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "NsisStack.h"
#include "PluginAnswer.h"
#include "Registration.h"
#include "StandardStream.h"

namespace velmora {
namespace {

// How the access advice names an NSIS installer and its per-user forms.
AdviceWords InstallerWords() {
  return {.program = "the installer",
          .perUserRegister =
              ", or register per user with ${VelmoraRegisterUser} (in an "
              "installer with RequestExecutionLevel user)",
          .perUserRemove =
              " (a registration made with ${VelmoraRegisterUser} "
              "is removed with ${VelmoraUnregisterUser})"};
}

PluginAnswer RegisterPath(const std::wstring& path, bool perUser) {
  const RegistrationSettings settings{.perUser = perUser,
                                      .words = InstallerWords()};
  return RegisterAnswer(Register(settings, path), settings);
}

PluginAnswer UnregisterPath(const std::wstring& path, bool perUser) {
  const RegistrationSettings settings{.perUser = perUser,
                                      .words = InstallerWords()};
  return UnregisterAnswer(Unregister(settings, path), settings);
}

// The answer's entries, from the top: the result, N, the N lines.
std::vector<std::wstring> TopFirst(const PluginAnswer& answer) {
  std::vector<std::wstring> texts = {answer.result ? L"1" : L"0",
                                     std::to_wstring(answer.lines.size())};
  for (const std::string& line : answer.lines) {
    texts.push_back(Utf16(line));
  }
  return texts;
}

// The answer when memory ran out, in constant text, so that preparing it
// allocates nothing but its entries.
constexpr std::wstring_view kOutOfMemory[] = {
    L"0", L"1",
    L"memory ran out; the call did not finish (the error flag is set)"};

// NSIS calls a plug-in's callback once, as the installer ends; there is
// nothing to clean up.
UINT_PTR __cdecl AtInstallerEnd(enum NSPIM) { return 0; }

// Asks NSIS to keep this DLL loaded until the installer ends, as it keeps a
// plug-in that registered a callback, instead of loading and freeing it
// around each call.
void StayLoaded(extra_parameters* extra) {
  HMODULE self = nullptr;
  if (extra != nullptr && extra->RegisterPluginCallback != nullptr &&
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&AtInstallerEnd),
                         &self) != FALSE) {
    extra->RegisterPluginCallback(self, AtInstallerEnd);
  }
}

void SetErrorFlag(extra_parameters* extra) {
  if (extra != nullptr && extra->exec_flags != nullptr) {
    extra->exec_flags->exec_error = 1;
  }
}

// Runs one call with the stack and answers on it. The answer for running out
// of memory is allocated first, so that it can be given whatever happens.
void Run(stack_t** top, int stringSize, extra_parameters* extra,
         PluginAnswer (*call)(const std::wstring&, bool),
         bool perUser) noexcept {
  StayLoaded(extra);
  const NsisStack stack(top, stringSize);
  NsisStack::Entries fallback = stack.Prepare(kOutOfMemory);
  if (!fallback.Ready()) {
    SetErrorFlag(extra);
    return;
  }
  try {
    const std::wstring path = stack.Pop();
    const PluginAnswer answer = call(path, perUser);
    const std::vector<std::wstring> texts = TopFirst(answer);
    const std::vector<std::wstring_view> views(texts.begin(), texts.end());
    NsisStack::Entries entries = stack.Prepare(views);
    if (!entries.Ready()) {
      throw std::bad_alloc();
    }
    stack.Push(std::move(entries));
    if (answer.error) {
      SetErrorFlag(extra);
    }
  } catch (...) {
    stack.Push(std::move(fallback));
    SetErrorFlag(extra);
  }
}

}  // namespace
}  // namespace velmora

extern "C" void __cdecl Register(HWND, int stringSize, wchar_t*,
                                 stack_t** stackTop, extra_parameters* extra) {
  velmora::Run(stackTop, stringSize, extra, velmora::RegisterPath, false);
}

extern "C" void __cdecl RegisterUser(HWND, int stringSize, wchar_t*,
                                     stack_t** stackTop,
                                     extra_parameters* extra) {
  velmora::Run(stackTop, stringSize, extra, velmora::RegisterPath, true);
}

extern "C" void __cdecl Unregister(HWND, int stringSize, wchar_t*,
                                   stack_t** stackTop,
                                   extra_parameters* extra) {
  velmora::Run(stackTop, stringSize, extra, velmora::UnregisterPath, false);
}

extern "C" void __cdecl UnregisterUser(HWND, int stringSize, wchar_t*,
                                       stack_t** stackTop,
                                       extra_parameters* extra) {
  velmora::Run(stackTop, stringSize, extra, velmora::UnregisterPath, true);
}
