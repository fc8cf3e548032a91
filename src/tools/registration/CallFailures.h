// The calls of the host table that failed while the library handled one path,
// and which of them mean that the path's values were not all written. Both of
// velmora-host's registries, the real one and the dry run's in-memory one,
// note their calls here.
//
// The library writes each value by opening its key (OpenKey) and writing it
// (SetValue); before that it creates the key (CreateKey) and probes the value
// (QueryValue). So a value is missing after a failed OpenKey or SetValue, and
// after a failed CreateKey unless a write succeeded after it (the key was
// there all the same). A failed probe is how the library learns that a value
// does not exist yet, and a failed read or CloseKey comes after the value's
// fate is decided: neither leaves a value unwritten.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "RecordingHost.h"

namespace velmora {

struct FailedCall {
  HostEntry entry;
  // CreateKey and OpenKey: the key, its root written out (KeyName); SetValue
  // and QueryValue: the value name; CloseKey: empty.
  std::wstring name;
  LSTATUS result;
  bool writeFollowed;  // a SetValue succeeded after it

  bool operator==(const FailedCall&) const = default;
};

class CallFailures {
 public:
  // One call's outcome: a non-zero result is kept; a successful SetValue
  // marks every failure kept so far as followed by a write.
  void Note(HostEntry entry, std::wstring name, LSTATUS result);
  void Clear() {
    failures.clear();
    incomplete = false;
  }
  // A call's outcome could not be noted (memory ran out for it); allocates
  // nothing.
  void MarkIncomplete() noexcept { incomplete = true; }
  // Whether an outcome went unnoted since the last Clear: All and NotWritten
  // may then lack a failure.
  bool Incomplete() const { return incomplete; }

  // Every failed call since the last Clear, in order.
  const std::vector<FailedCall>& All() const { return failures; }
  // The failures that left a value unwritten (see above), each distinct entry,
  // name and result once, in order; empty when every value was written.
  std::vector<FailedCall> NotWritten() const;

 private:
  std::vector<FailedCall> failures;
  bool incomplete = false;
};

// "HKEY_LOCAL_MACHINE\subKey", or HKEY_CURRENT_USER, or another root in hex.
std::wstring KeyName(HKEY root, LPCWSTR subKey);

// What failed and why, for a person: "SetValue 'Path' failed: Access denied.
// (5)", the default value named as such, a key by its full name.
std::string FailureText(const FailedCall& failure);

}  // namespace velmora
