// ContractHost: a host whose every answer comes from fuzz input and which
// checks every call the library makes against the host-table contract, at the
// moment of the call. For an accepted path it knows the requests the library
// must apply (the default value, then "Path" when the path holds a backslash)
// and, from its own answers, the one call that may come next: the arguments
// of each entry, CreateKey's key closed at once, OpenKey's key probed, read
// when present, written and closed, nothing for a failed or null open. Every
// key it hands out through a successful create or open must come back through
// CloseKey exactly once; a stray key written on failure, or any other key,
// never. A breach ends the process with a message (libFuzzer keeps the input).
//
// After an allocation failure the library may make one more call: the
// CloseKey of the key it holds.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <velmora.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class AllocationFailure;

namespace velmora {

class ContractHost {
 public:
  // Answers come from input. path is the text ExtSet should register, or null
  // when the path must be refused without a call; failure is the allocation
  // failure armed for the call. Takes the shell notifications of the
  // library's stand-in SHChangeNotify while it lives.
  ContractHost(FuzzedDataProvider& input, const AllocationFailure& failure,
               const std::u16string* path);
  ~ContractHost();
  ContractHost(const ContractHost&) = delete;
  ContractHost& operator=(const ContractHost&) = delete;

  // A table whose entries reach the live ContractHost. The fifth and sixth
  // entries end the process when called.
  static HostRegistryTable Table();

  // Checks what ExtSet answered once it returned: 1 exactly for an accepted
  // path that met no allocation failure; every key back; one notification
  // after the last call for an accepted path (after an allocation failure,
  // one exactly when a table call was made), none and no call for a refused
  // one.
  void CheckResult(BOOL result, bool allocationFailed) const;

  // The entries' work.
  LSTATUS CreateKey(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                    DWORD options, REGSAM access,
                    LPSECURITY_ATTRIBUTES security, PHKEY result,
                    LPDWORD disposition);
  LSTATUS OpenKey(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access,
                  PHKEY result);
  LSTATUS SetValue(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                   const BYTE* data, DWORD size);
  LSTATUS QueryValue(HKEY key, LPCWSTR valueName, LPDWORD reserved,
                     LPDWORD type, LPBYTE data, LPDWORD size);
  LSTATUS CloseKey(HKEY key);
  void ShellNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2);

 private:
  // Where the walk through the requests stands: the call that may come next.
  enum class Step {
    Create,
    CloseCreated,
    Open,
    Probe,
    Read,
    Set,
    CloseOpened,
    Finished
  };
  struct Request {
    std::u16string valueName;
    std::u16string data;
  };

  // Checks that the library may call entry now, for an accepted path, before
  // the notification and, after an allocation failure, only to close the key
  // it holds.
  void Enter(const char* entry, Step expected);
  // After a successful create or open: what the result cell receives.
  HKEY AnswerKey(PHKEY result, LSTATUS status);
  LSTATUS AnswerResult();
  void AnswerRead(LPDWORD type, LPBYTE data, LPDWORD size);
  // Moves on to the next request, or to Finished after the last.
  void NextRequest();
  const Request& Current() const { return requests[current]; }

  FuzzedDataProvider& input;
  const bool accepted;
  std::u16string keyPath;
  std::vector<Request> requests;
  std::size_t current = 0;
  Step step = Step::Create;
  HKEY createdKey = nullptr;
  HKEY openedKey = nullptr;
  std::uintptr_t nextKey = 0x1000;
  std::uintptr_t nextStrayKey = 0xBAD000;
  std::size_t keysOut = 0;
  std::size_t calls = 0;
  std::size_t notifications = 0;
};

}  // namespace velmora
