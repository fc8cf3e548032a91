// The request executor: carries out write requests below HKEY_LOCAL_MACHINE
// through the stored host table, one key at a time. Failed host calls are
// skipped silently; allocation failures pass to the caller, and a key held at
// that moment is closed on the way out. The root passed to CreateKey and
// OpenKey is windows.h's HKEY_LOCAL_MACHINE itself, the value that the host's
// own code compares with on its architecture (sign-extended on x86-64).
#pragma once

#include <velmora.h>

#include <string>

#include "RegWriteRequest.h"
#include "RegWriteRequestList.h"

namespace velmora {

// Applies every request of list, first to last, whatever each one's result.
void ApplyRequestList(const RegWriteRequestList& list);

// EnsureKey, then WriteValue with the datum of the request's kind. Returns
// WriteValue's result.
bool ApplyRequest(const RegWriteRequest& request);

// Creates or opens keyPath with KEY_READ through CreateKey and closes it again
// at once; reports nothing, so that WriteValue always follows.
void EnsureKey(const std::u16string& keyPath);

// Opens keyPath with KEY_READ | KEY_SET_VALUE through OpenKey, probes
// valueName, reads a present value once (the read is discarded), writes text
// as REG_SZ (isString) or dword as REG_DWORD, and closes the key. Returns true
// when SetValue reported success; false when it did not, or when the key could
// not be opened (then nothing is written or closed).
bool WriteValue(const std::u16string& keyPath, const std::u16string& valueName,
                bool isString, const std::u16string& text, DWORD dword);

}  // namespace velmora
