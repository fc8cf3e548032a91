#include "AllocationFailure.h"

#include <cstdlib>
#include <new>

#include "RecordingHost.h"

namespace {

struct FailureState {
  bool armed = false;
  bool paused = false;
  bool happened = false;
  std::size_t remaining = 0;
};

thread_local FailureState state;

void* Allocate(std::size_t size) {
  if (state.armed && !state.paused && !state.happened) {
    if (state.remaining == 0) {
      state.happened = true;
      throw std::bad_alloc();
    }
    --state.remaining;
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

velmora::RecordingHost& Host() { return *velmora::RecordingHost::Active(); }

LSTATUS WINAPI CreateKey(HKEY root, LPCWSTR subKey, DWORD reserved,
                         LPWSTR keyClass, DWORD options, REGSAM access,
                         LPSECURITY_ATTRIBUTES security, PHKEY result,
                         LPDWORD disposition) {
  AllocationPause pause;
  return Host().CreateKey(root, subKey, reserved, keyClass, options, access,
                          security, result, disposition);
}
LSTATUS WINAPI OpenKey(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access,
                       PHKEY result) {
  AllocationPause pause;
  return Host().OpenKey(root, subKey, options, access, result);
}
LSTATUS WINAPI SetValue(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                        const BYTE* data, DWORD size) {
  AllocationPause pause;
  return Host().SetValue(key, valueName, reserved, type, data, size);
}
LSTATUS WINAPI QueryValue(HKEY key, LPCWSTR valueName, LPDWORD reserved,
                          LPDWORD type, LPBYTE data, LPDWORD size) {
  AllocationPause pause;
  return Host().QueryValue(key, valueName, reserved, type, data, size);
}
LSTATUS WINAPI CloseKey(HKEY key) {
  AllocationPause pause;
  return Host().CloseKey(key);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms too, so that every form frees what it allocated with the
// deletes below, whichever runtime (a sanitizer's included) would otherwise
// provide them.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}

AllocationFailure::AllocationFailure(std::size_t n) {
  state.armed = true;
  state.happened = false;
  state.remaining = n;
}

AllocationFailure::~AllocationFailure() { state.armed = false; }

bool AllocationFailure::Happened() const { return state.happened; }

AllocationPause::AllocationPause() : wasPaused(state.paused) {
  state.paused = true;
}

AllocationPause::~AllocationPause() { state.paused = wasPaused; }

HostRegistryTable RecordingTableWithoutFailures() {
  HostRegistryTable table = velmora::RecordingHost::Table();
  table.CreateKey = CreateKey;
  table.OpenKey = OpenKey;
  table.SetValue = SetValue;
  table.QueryValue = QueryValue;
  table.CloseKey = CloseKey;
  return table;
}
