#include "NsisStack.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <memory>
#include <utility>

namespace velmora {
namespace {

struct EntryFree {
  void operator()(stack_t* entry) const { GlobalFree(entry); }
};

void FreeChain(stack_t* entry) {
  while (entry != nullptr) {
    stack_t* next = entry->next;
    GlobalFree(entry);
    entry = next;
  }
}

}  // namespace

NsisStack::Entries::~Entries() { FreeChain(first); }

NsisStack::Entries::Entries(Entries&& other) noexcept
    : first(std::exchange(other.first, nullptr)),
      last(std::exchange(other.last, nullptr)) {}

NsisStack::Entries& NsisStack::Entries::operator=(Entries&& other) noexcept {
  if (this != &other) {
    FreeChain(first);
    first = std::exchange(other.first, nullptr);
    last = std::exchange(other.last, nullptr);
  }
  return *this;
}

// At least 1, so that units - 1 in Prepare cannot wrap round.
NsisStack::NsisStack(stack_t** stackTop, int stringSize)
    : top(stackTop), units(stringSize > 0 ? std::size_t(stringSize) : 1) {}

std::wstring NsisStack::Pop() const {
  if (top == nullptr || *top == nullptr) {
    return L"";
  }
  const std::unique_ptr<stack_t, EntryFree> entry(*top);
  *top = entry->next;
  return std::wstring(entry->text, wcsnlen(entry->text, units));
}

NsisStack::Entries NsisStack::Prepare(
    std::span<const std::wstring_view> topFirst) const noexcept {
  Entries entries;
  for (const std::wstring_view text : topFirst) {
    // Room for string_size units, whatever the text's length, as the
    // installer gives every entry: it copies up to that much into an entry
    // that is on the stack already (Exch does).
    auto* entry = static_cast<stack_t*>(
        GlobalAlloc(GPTR, sizeof(stack_t) + units * sizeof(WCHAR)));
    if (entry == nullptr) {
      return Entries();
    }
    const std::size_t length = std::min(text.size(), units - 1);
    text.copy(entry->text, length);
    entry->text[length] = L'\0';
    entry->next = nullptr;
    if (entries.last == nullptr) {
      entries.first = entry;
    } else {
      entries.last->next = entry;
    }
    entries.last = entry;
  }
  return entries;
}

void NsisStack::Push(Entries entries) const noexcept {
  if (top == nullptr || !entries.Ready()) {
    return;
  }
  // The old top goes below the last new entry; clearing first then keeps the destructor from
  // freeing what is now on the stack.
  entries.last->next = *top;
  *top = std::exchange(entries.first, nullptr);
  entries.last = nullptr;
}

}  // namespace velmora
