#include "CallFailures.h"

#include <algorithm>
#include <utility>

#include "HostCallText.h"
#include "StandardStream.h"
#include "SystemMessage.h"

namespace velmora {
namespace {

const char* EntryName(HostEntry entry) {
  switch (entry) {
    case HostEntry::CreateKey:
      return "CreateKey";
    case HostEntry::OpenKey:
      return "OpenKey";
    case HostEntry::SetValue:
      return "SetValue";
    case HostEntry::QueryValue:
      return "QueryValue";
    case HostEntry::CloseKey:
      return "CloseKey";
  }
  return "?";
}

}  // namespace

void CallFailures::Note(HostEntry entry, std::wstring name, LSTATUS result) {
  if (result != ERROR_SUCCESS) {
    failures.push_back({entry, std::move(name), result, false});
  } else if (entry == HostEntry::SetValue) {
    for (FailedCall& failure : failures) {
      failure.writeFollowed = true;
    }
  }
}

std::vector<FailedCall> CallFailures::NotWritten() const {
  std::vector<FailedCall> causes;
  for (FailedCall failure : failures) {
    const bool cause =
        failure.entry == HostEntry::OpenKey ||
        failure.entry == HostEntry::SetValue ||
        (failure.entry == HostEntry::CreateKey && !failure.writeFollowed);
    // Repeats differ only in what came after them; one of each is shown.
    failure.writeFollowed = false;
    if (cause &&
        std::find(causes.begin(), causes.end(), failure) == causes.end()) {
      causes.push_back(failure);
    }
  }
  return causes;
}

std::wstring KeyName(HKEY root, LPCWSTR subKey) {
  std::wstring name;
  if (root == HKEY_LOCAL_MACHINE) {
    name = L"HKEY_LOCAL_MACHINE";
  } else if (root == HKEY_CURRENT_USER) {
    name = L"HKEY_CURRENT_USER";
  } else {
    const std::string hex = KeyText(root);
    name.assign(hex.begin(), hex.end());
  }
  return name + L"\\" + (subKey != nullptr ? subKey : L"");
}

std::string FailureText(const FailedCall& failure) {
  std::string call = EntryName(failure.entry);
  if (failure.entry != HostEntry::CloseKey) {
    call += " '" + Utf8(failure.name) + "'";
  }
  if ((failure.entry == HostEntry::SetValue ||
       failure.entry == HostEntry::QueryValue) &&
      failure.name.empty()) {
    call += " (the default value)";
  }
  return call + " failed: " + SystemMessage(static_cast<DWORD>(failure.result));
}

}  // namespace velmora
