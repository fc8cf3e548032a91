// The NSIS stack as a plug-in's entry is handed it: entries of the installer's
// own kind (a next pointer and room for string_size UTF-16 code units, of
// which the text takes at most string_size - 1 and its NUL), allocated and
// freed with GlobalAlloc and GlobalFree, as the installer allocates and frees
// them. The types are nsis-pluginapi's; the pop
// and push are written here so that the same source builds for x86-unicode
// and amd64-unicode, and so that running out of memory is an answer, never a
// crash: an answer is allocated whole before any of it is pushed.
#pragma once

#include <windows.h>
// clang-format off: the interface's header needs windows.h before it.
#include <nsis/pluginapi.h>
// clang-format on

#include <span>
#include <string>
#include <string_view>

namespace velmora {

class NsisStack {
 public:
  // Entries allocated for the stack and not yet on it; freed when they are
  // destroyed without being pushed.
  class Entries {
   public:
    Entries() = default;
    ~Entries();
    Entries(Entries&& other) noexcept;
    Entries& operator=(Entries&& other) noexcept;
    Entries(const Entries&) = delete;
    Entries& operator=(const Entries&) = delete;

    // Whether every entry was allocated.
    bool Ready() const { return first != nullptr; }

   private:
    friend class NsisStack;
    stack_t* first = nullptr;
    stack_t* last = nullptr;
  };

  NsisStack(stack_t** stackTop, int stringSize);

  // Takes the top entry off the stack and answers its text; "" when the stack
  // is empty. The entry is off the stack and freed even when copying its text
  // throws std::bad_alloc.
  std::wstring Pop() const;

  // Entries for texts, the first to be the top, each cut to string_size - 1
  // code units; not Ready() when memory ran out for any of them (or there
  // are none). Throws nothing, and allocates nothing but the entries.
  Entries Prepare(std::span<const std::wstring_view> topFirst) const noexcept;

  // Puts the entries on the stack, the first on top. Throws nothing.
  void Push(Entries entries) const noexcept;

 private:
  stack_t** top;
  std::size_t units;
};

}  // namespace velmora
