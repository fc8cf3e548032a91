#include "FunctionEntry.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace {

// A jump's five bytes: E9 and the distance from the jump's end to target.
constexpr std::size_t kJumpSize = 5;

void WriteJump(BYTE* at, const void* target) {
  const auto distance = static_cast<INT32>(reinterpret_cast<INT_PTR>(target) -
                                           reinterpret_cast<INT_PTR>(at) -
                                           static_cast<INT_PTR>(kJumpSize));
  at[0] = 0xE9;
  std::memcpy(at + 1, &distance, sizeof distance);
}

// The length of the instruction at code when it refers to nothing by its own
// address, so that it runs the same anywhere; 0 for any other.
std::size_t MovableLength(const BYTE* code) {
  switch (code[0]) {
    case 0x50:  // push eax ... push edi
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x55:
    case 0x56:
    case 0x57:
      return 1;
    case 0x6A:  // push imm8
      return 2;
    case 0x8B:  // mov edi, edi; mov ebp, esp
      return code[1] == 0xFF || code[1] == 0xEC ? 2 : 0;
    case 0x89:  // mov ebp, esp
      return code[1] == 0xE5 ? 2 : 0;
    case 0x8D:  // lea ecx, [esp+imm8]
      return code[1] == 0x4C && code[2] == 0x24 ? 4 : 0;
    case 0x83:  // and esp, imm8; sub esp, imm8
      return code[1] == 0xE4 || code[1] == 0xEC ? 3 : 0;
    case 0x81:  // sub esp, imm32
      return code[1] == 0xEC ? 6 : 0;
    case 0xFF:  // push [ecx+imm8]
      return code[1] == 0x71 ? 3 : 0;
    default:
      return 0;
  }
}

}  // namespace

const void* RedirectEntry(void* function, const void* replacement) {
  auto* entry = static_cast<BYTE*>(function);
  std::size_t moved = 0;
  while (moved < kJumpSize) {
    const std::size_t length = MovableLength(entry + moved);
    if (length == 0) {
      return nullptr;
    }
    moved += length;
  }
  auto* gateway = static_cast<BYTE*>(VirtualAlloc(nullptr, moved + kJumpSize,
                                                  MEM_COMMIT | MEM_RESERVE,
                                                  PAGE_EXECUTE_READWRITE));
  if (gateway == nullptr) {
    return nullptr;
  }
  std::memcpy(gateway, entry, moved);
  WriteJump(gateway + moved, entry + moved);
  FlushInstructionCache(GetCurrentProcess(), gateway, moved + kJumpSize);

  DWORD protection = 0;
  VirtualProtect(entry, kJumpSize, PAGE_EXECUTE_READWRITE, &protection);
  WriteJump(entry, replacement);
  VirtualProtect(entry, kJumpSize, protection, &protection);
  FlushInstructionCache(GetCurrentProcess(), entry, kJumpSize);
  return gateway;
}
