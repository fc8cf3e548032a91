// What loading and unloading a DLL over and over leaves in a process, beside
// what the same rounds of a control DLL leave: a DLL of the same toolchain
// that holds nothing but its entry function (control-dll.dll, beside the test
// program), so that what the system's loader keeps of any DLL counts for
// neither.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>

// What a process holds of what a DLL could leave behind: the thread-local
// storage slots and fiber-local storage slots that TlsAlloc and FlsAlloc can
// still give (counted by taking them all, then giving them back), its open
// handles, and the memory committed to it alone, in bytes.
struct ProcessResources {
  std::size_t freeTlsSlots = 0;
  std::size_t freeFlsSlots = 0;
  std::size_t handles = 0;
  std::size_t privateBytes = 0;
};

ProcessResources CountResources();

// Runs rounds of control-dll.dll's LoadLibrary, GetProcAddress and
// FreeLibrary, with the calls of hostCalls() (what the host itself does in a
// round, beside loading the DLL and calling it: the calls that its own
// libraries answer for the DLL), then rounds of round() (which loads, uses
// and unloads the DLL
// under test, each time also through an exception inside it), each side
// counted before and after, then starts and ends a few threads, which a
// callback left in an unloaded image would crash; the difference of the two
// sides must be no TLS or FLS slot, no handle and less than 64 KiB of memory
// (a leak of 7 bytes a round over 10,000), and a test failure says which.
void ExpectNothingLeftBehind(
    const std::function<void()>& round,
    const std::function<void()>& hostCalls = [] {}, int rounds = 10000);
