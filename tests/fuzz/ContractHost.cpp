#include "ContractHost.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "AllocationFailure.h"
#include "HostCallText.h"
#include "Platform.h"

namespace velmora {
namespace {

constexpr REGSAM kKeyRead = 0x20019;
constexpr REGSAM kKeyReadAndSetValue = 0x2001B;
constexpr DWORD kRegSz = 1;
constexpr DWORD kStringBufferBytes = 2048;
constexpr LONG kAssocChanged = 0x08000000;

ContractHost* liveHost = nullptr;
const AllocationFailure* liveFailure = nullptr;

[[noreturn]] void Breach(const std::string& what) {
  std::fprintf(stderr, "host contract breached: %s\n", what.c_str());
  std::abort();
}

void Require(bool condition, const std::string& what) {
  if (!condition) {
    Breach(what);
  }
}

std::u16string_view View(LPCWSTR text) {
  return reinterpret_cast<const char16_t*>(text);
}

// Text the library passed, checked against the text it must pass, its NUL
// included.
void RequireText(LPCWSTR text, std::u16string_view expected, const char* what) {
  Require(text != nullptr, std::string(what) + " is null");
  Require(View(text) == expected, std::string(what) + " is '" +
                                      Printable(View(text)) + "', not '" +
                                      Printable(expected) + "'");
}

// The environment variables that REG_EXPAND_SZ answers name: values of 1022
// to 1025 and of 2048 characters, around the 1024 code units (NUL included)
// that an expansion may have.
constexpr std::array<std::u16string_view, 6> kVariables = {
    u"VELMORA_FUZZ_1022", u"VELMORA_FUZZ_1023", u"VELMORA_FUZZ_1024",
    u"VELMORA_FUZZ_1025", u"VELMORA_FUZZ_2048", u"VELMORA_FUZZ_UNSET"};

// Text for a read: pieces of plain units, references to the variables above,
// lone percent signs and NULs.
std::u16string TextAnswer(FuzzedDataProvider& input) {
  std::u16string text;
  const int pieces = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < pieces; ++i) {
    switch (input.ConsumeIntegralInRange(0, 4)) {
      case 0:
        text.append(input.ConsumeIntegralInRange<std::size_t>(0, 1100), u'x');
        break;
      case 1:
        text += u'%';
        text += kVariables[input.ConsumeIntegralInRange<std::size_t>(
            0, kVariables.size() - 1)];
        text += u'%';
        break;
      case 2:
        text += u'%';
        break;
      case 3:
        text += u'\0';
        break;
      default:
        text += input.ConsumeIntegral<char16_t>();
        break;
    }
  }
  return text;
}

// A size as a hostile host reports it.
DWORD SizeAnswer(FuzzedDataProvider& input, DWORD written) {
  switch (input.ConsumeIntegralInRange(0, 8)) {
    case 0:
      return written;
    case 1:
      return 0;
    case 2:
      return input.ConsumeIntegralInRange<DWORD>(0, 2047) | 1;
    case 3:
      return 2047;
    case 4:
      return 2048;
    case 5:
      return 2049;
    case 6:
      return 4096;
    case 7:
      return 0xFFFFFFFF;
    default:
      return input.ConsumeIntegral<DWORD>();
  }
}

LSTATUS WINAPI CreateKeyEntry(HKEY root, LPCWSTR subKey, DWORD reserved,
                              LPWSTR keyClass, DWORD options, REGSAM access,
                              LPSECURITY_ATTRIBUTES security, PHKEY result,
                              LPDWORD disposition) {
  AllocationPause pause;
  return liveHost->CreateKey(root, subKey, reserved, keyClass, options, access,
                             security, result, disposition);
}
LSTATUS WINAPI OpenKeyEntry(HKEY root, LPCWSTR subKey, DWORD options,
                            REGSAM access, PHKEY result) {
  AllocationPause pause;
  return liveHost->OpenKey(root, subKey, options, access, result);
}
LSTATUS WINAPI SetValueEntry(HKEY key, LPCWSTR valueName, DWORD reserved,
                             DWORD type, const BYTE* data, DWORD size) {
  AllocationPause pause;
  return liveHost->SetValue(key, valueName, reserved, type, data, size);
}
LSTATUS WINAPI QueryValueEntry(HKEY key, LPCWSTR valueName, LPDWORD reserved,
                               LPDWORD type, LPBYTE data, LPDWORD size) {
  AllocationPause pause;
  return liveHost->QueryValue(key, valueName, reserved, type, data, size);
}
LSTATUS WINAPI CloseKeyEntry(HKEY key) {
  AllocationPause pause;
  return liveHost->CloseKey(key);
}
void WINAPI ReservedEntry() { Breach("a reserved entry was called"); }
void WINAPI ShellNotifyEntry(LONG eventId, UINT flags, LPCVOID item1,
                             LPCVOID item2) {
  AllocationPause pause;
  liveHost->ShellNotify(eventId, flags, item1, item2);
}

}  // namespace

ContractHost::ContractHost(FuzzedDataProvider& answers,
                           const AllocationFailure& failure,
                           const std::u16string* path)
    : input(answers), accepted(path != nullptr) {
  AllocationPause pause;
  liveHost = this;
  liveFailure = &failure;
  SetShellNotifyObserver(ShellNotifyEntry);
  if (!accepted) {
    step = Step::Finished;
    return;
  }
  keyPath = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  keyPath += path->find(u"pavex.exe") != std::u16string::npos
                 ? u"pavex6.exe"
                 : u"kestrelix.exe";
  requests.push_back({u"", *path});
  if (const std::size_t slash = path->rfind(u'\\');
      slash != std::u16string::npos) {
    requests.push_back({u"Path", path->substr(0, slash)});
  }
}

ContractHost::~ContractHost() {
  SetShellNotifyObserver(nullptr);
  liveHost = nullptr;
  liveFailure = nullptr;
}

HostRegistryTable ContractHost::Table() {
  return {CreateKeyEntry, OpenKeyEntry,  SetValueEntry, QueryValueEntry,
          ReservedEntry,  ReservedEntry, CloseKeyEntry};
}

void ContractHost::Enter(const char* entry, Step expected) {
  Require(accepted, std::string(entry) + " called for a refused path");
  Require(notifications == 0,
          std::string(entry) + " called after the shell notification");
  ++calls;
  if (liveFailure->Happened()) {
    Require((expected == Step::CloseCreated && createdKey != nullptr) ||
                (expected == Step::CloseOpened && openedKey != nullptr),
            std::string(entry) +
                " called after an allocation failure, where only the held "
                "key may be closed");
    return;
  }
  Require(step == expected, std::string(entry) + " called out of order");
}

LSTATUS ContractHost::AnswerResult() {
  switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
    case 1:
      return 0;
    case 2:
      return 2;  // ERROR_FILE_NOT_FOUND
    case 3:
      return 5;  // ERROR_ACCESS_DENIED
    case 4:
      return 234;  // ERROR_MORE_DATA
    default:
      return input.ConsumeIntegral<LSTATUS>() | 1;
  }
}

HKEY ContractHost::AnswerKey(PHKEY result, LSTATUS status) {
  // A fresh key, null or the cell left as it was on success; a stray key,
  // null or the cell left as it was on failure.
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      if (status == 0) {
        *result = reinterpret_cast<HKEY>(nextKey);
        nextKey += 4;
        ++keysOut;
      } else {
        *result = reinterpret_cast<HKEY>(nextStrayKey);
        nextStrayKey += 4;
      }
      break;
    case 1:
      *result = nullptr;
      break;
    default:
      break;
  }
  return status == 0 ? *result : nullptr;
}

void ContractHost::NextRequest() {
  ++current;
  step = current < requests.size() ? Step::Create : Step::Finished;
}

LSTATUS ContractHost::CreateKey(HKEY root, LPCWSTR subKey, DWORD reserved,
                                LPWSTR keyClass, DWORD options, REGSAM access,
                                LPSECURITY_ATTRIBUTES security, PHKEY result,
                                LPDWORD disposition) {
  Enter("CreateKey", Step::Create);
  Require(root == HKEY_LOCAL_MACHINE, "CreateKey's root is " + KeyText(root));
  RequireText(subKey, keyPath, "CreateKey's subkey");
  Require(reserved == 0 && keyClass == nullptr && options == 0 &&
              access == kKeyRead && security == nullptr,
          "CreateKey's reserved, class, options, access or security");
  Require(result != nullptr && *result == nullptr,
          "CreateKey's result cell is null or holds a key");
  Require(disposition != nullptr, "CreateKey's disposition cell is null");
  const LSTATUS status = AnswerResult();
  if (input.ConsumeBool()) {
    *disposition = input.ConsumeIntegral<DWORD>();
  }
  createdKey = AnswerKey(result, status);
  step = createdKey != nullptr ? Step::CloseCreated : Step::Open;
  return status;
}

LSTATUS ContractHost::OpenKey(HKEY root, LPCWSTR subKey, DWORD options,
                              REGSAM access, PHKEY result) {
  Enter("OpenKey", Step::Open);
  Require(root == HKEY_LOCAL_MACHINE, "OpenKey's root is " + KeyText(root));
  RequireText(subKey, keyPath, "OpenKey's subkey");
  Require(options == 0 && access == kKeyReadAndSetValue,
          "OpenKey's options or access");
  Require(result != nullptr && *result == nullptr,
          "OpenKey's result cell is null or holds a key");
  const LSTATUS status = AnswerResult();
  openedKey = AnswerKey(result, status);
  if (openedKey != nullptr) {
    step = Step::Probe;
  } else {
    NextRequest();
  }
  return status;
}

LSTATUS ContractHost::QueryValue(HKEY key, LPCWSTR valueName, LPDWORD reserved,
                                 LPDWORD type, LPBYTE data, LPDWORD size) {
  const bool probe = type == nullptr && data == nullptr && size == nullptr;
  Enter("QueryValue", probe ? Step::Probe : Step::Read);
  Require(key == openedKey,
          "QueryValue on " + KeyText(key) + ", not on " + KeyText(openedKey));
  RequireText(valueName, Current().valueName, "QueryValue's value name");
  Require(reserved == nullptr, "QueryValue's reserved is not null");
  const LSTATUS status = AnswerResult();
  if (probe) {
    step = status == 0 ? Step::Read : Step::Set;
    return status;
  }
  Require(type != nullptr && *type == kRegSz && data != nullptr &&
              size != nullptr && *size == kStringBufferBytes,
          "QueryValue reads without REG_SZ in the type cell, a buffer and "
          "2048 in the size cell");
  if (status == 0) {
    AnswerRead(type, data, size);
  }
  step = Step::Set;
  return status;
}

void ContractHost::AnswerRead(LPDWORD type, LPBYTE data, LPDWORD size) {
  constexpr std::array<DWORD, 6> kTypes = {1, 2, 3, 4, 7, 0};
  *type = input.ConsumeBool()
              ? kTypes[input.ConsumeIntegralInRange<std::size_t>(
                    0, kTypes.size() - 1)]
              : input.ConsumeIntegral<DWORD>();
  std::vector<BYTE> bytes;
  if (input.ConsumeBool()) {
    const std::u16string text = TextAnswer(input);
    const auto* first = reinterpret_cast<const BYTE*>(text.data());
    bytes.assign(first, first + text.size() * sizeof(char16_t));
  } else {
    bytes = input.ConsumeBytes<BYTE>(
        input.ConsumeIntegralInRange<std::size_t>(0, kStringBufferBytes));
  }
  // No more bytes than the buffer holds, as the contract has it; the rest of
  // the 2048 bytes is written too, so a smaller buffer shows.
  const DWORD written = static_cast<DWORD>(
      std::min<std::size_t>(bytes.size(), kStringBufferBytes));
  if (written != 0) {
    std::memcpy(data, bytes.data(), written);
  }
  std::memset(data + written, 'v', kStringBufferBytes - written);
  *size = SizeAnswer(input, written);
}

LSTATUS ContractHost::SetValue(HKEY key, LPCWSTR valueName, DWORD reserved,
                               DWORD type, const BYTE* data, DWORD size) {
  Enter("SetValue", Step::Set);
  Require(key == openedKey,
          "SetValue on " + KeyText(key) + ", not on " + KeyText(openedKey));
  RequireText(valueName, Current().valueName, "SetValue's value name");
  const std::u16string& text = Current().data;
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  Require(reserved == 0 && type == kRegSz,
          "SetValue's reserved or type is not 0 and REG_SZ");
  Require(size == bytes, "SetValue's size is " + std::to_string(size) +
                             ", not " + std::to_string(bytes));
  Require(data != nullptr && std::memcmp(data, text.c_str(), bytes) == 0,
          "SetValue's data is not '" + Printable(text) + "' and its NUL");
  step = Step::CloseOpened;
  return AnswerResult();
}

LSTATUS ContractHost::CloseKey(HKEY key) {
  const bool afterCreate = step == Step::CloseCreated;
  const std::string call = "CloseKey(" + KeyText(key) + ")";
  Enter(call.c_str(), afterCreate ? Step::CloseCreated : Step::CloseOpened);
  const HKEY expected = afterCreate ? createdKey : openedKey;
  Require(key == expected,
          "CloseKey of " + KeyText(key) + ", not of " + KeyText(expected));
  --keysOut;
  if (afterCreate) {
    createdKey = nullptr;
    step = Step::Open;
  } else {
    openedKey = nullptr;
    NextRequest();
  }
  return AnswerResult();
}

void ContractHost::ShellNotify(LONG eventId, UINT flags, LPCVOID item1,
                               LPCVOID item2) {
  Require(accepted, "the shell was notified for a refused path");
  Require(eventId == kAssocChanged && flags == 0 && item1 == nullptr &&
              item2 == nullptr,
          "the shell notification is not SHCNE_ASSOCCHANGED, SHCNF_IDLIST, "
          "null, null");
  Require(keysOut == 0, "the shell was notified with a key still open");
  Require(step == Step::Finished || liveFailure->Happened(),
          "the shell was notified before the last request was applied");
  ++notifications;
}

void ContractHost::CheckResult(BOOL result, bool allocationFailed) const {
  Require(keysOut == 0, std::to_string(keysOut) + " key(s) left open");
  if (!accepted) {
    Require(result == 0, "a refused path answered " + std::to_string(result));
    Require(notifications == 0, "the shell was notified for a refused path");
    return;
  }
  if (allocationFailed) {
    Require(result == 0, "ExtSet answered " + std::to_string(result) +
                             " after running out of memory");
    Require(notifications == (calls != 0 ? 1u : 0u),
            std::to_string(notifications) + " notification(s) after " +
                std::to_string(calls) +
                " table call(s) and an allocation "
                "failure");
    return;
  }
  Require(result == 1, "an accepted path answered " + std::to_string(result));
  Require(step == Step::Finished, "ExtSet returned before the last request");
  Require(notifications == 1,
          std::to_string(notifications) + " notification(s), not one");
}

}  // namespace velmora
