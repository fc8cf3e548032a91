// ExtSet under libFuzzer, with AddressSanitizer and UndefinedBehaviorSanitizer.
// One input is a path, whether the reserved entries are null, which of the
// library's allocations fails (if any), and the script of the host's answers
// that ContractHost plays and checks the library's calls against.
//
// The path is built from pieces (single code units, the two executable names
// and near misses, whole or cut short, backslashes, runs of letters, NULs) into
// a buffer of exactly its own length, so that the sanitizer sees any read past
// it: either the pieces and a NUL, or, unterminated, the pieces padded to at
// least 260 units.
// ExtSet must accept it exactly when a NUL lies within the first 260 units and
// the text before it holds "kestrelix.exe" or "pavex.exe".
#include <fuzzer/FuzzedDataProvider.h>
#include <velmora.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AllocationFailure.h"
#include "ContractHost.h"

namespace {

constexpr std::size_t kPathBufferUnits = 260;

struct Path {
  std::unique_ptr<char16_t[]> units;
  std::size_t size = 0;
};

Path PathFrom(FuzzedDataProvider& input) {
  constexpr std::array<std::u16string_view, 8> kWords = {
      u"pavex.exe", u"kestrelix.exe", u"pavex6.exe", u"PAVEX.EXE",
      u"kestrelix", u".exe",          u"/",          u"C:"};
  const bool terminated = input.ConsumeBool();
  std::u16string text;
  const int pieces = input.ConsumeIntegralInRange(0, 24);
  for (int i = 0; i < pieces; ++i) {
    switch (input.ConsumeIntegralInRange(0, 4)) {
      case 0:
        text += input.ConsumeIntegral<char16_t>();
        break;
      case 1: {
        // A word whole, or cut short.
        const std::u16string_view word =
            kWords[input.ConsumeIntegralInRange<std::size_t>(
                0, kWords.size() - 1)];
        text += input.ConsumeBool()
                    ? word
                    : word.substr(0, input.ConsumeIntegralInRange<std::size_t>(
                                         0, word.size() - 1));
        break;
      }
      case 2:
        text += u'\\';
        break;
      case 3:
        text.append(input.ConsumeIntegralInRange<std::size_t>(0, 300), u'd');
        break;
      default:
        text += u'\0';
        break;
    }
  }
  if (terminated) {
    text += u'\0';
  } else if (text.size() < kPathBufferUnits) {
    text.append(kPathBufferUnits - text.size(), u'x');
  }
  Path path{std::make_unique<char16_t[]>(text.size()), text.size()};
  text.copy(path.units.get(), text.size());
  return path;
}

// The text ExtSet must register, or nothing when it must refuse the path.
std::optional<std::u16string> Registered(const Path& path) {
  const std::u16string_view units(path.units.get(), path.size);
  const std::size_t end = units.find(u'\0');
  if (end == std::u16string_view::npos || end >= kPathBufferUnits) {
    return std::nullopt;
  }
  const std::u16string_view text = units.substr(0, end);
  if (text.find(u"kestrelix.exe") == std::u16string_view::npos &&
      text.find(u"pavex.exe") == std::u16string_view::npos) {
    return std::nullopt;
  }
  return std::u16string(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const int length : {1022, 1023, 1024, 1025, 2048}) {
    setenv(("VELMORA_FUZZ_" + std::to_string(length)).c_str(),
           std::string(static_cast<std::size_t>(length), 'e').c_str(), 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider input(data, size);
  const Path path = PathFrom(input);
  const std::optional<std::u16string> registered = Registered(path);
  HostRegistryTable table = velmora::ContractHost::Table();
  if (input.ConsumeBool()) {
    table.Reserved4 = nullptr;
    table.Reserved5 = nullptr;
  }
  const std::size_t failAt =
      input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(0, 31)
                          : std::numeric_limits<std::size_t>::max();
  if (ExtInit(&table) != 1) {
    std::abort();
  }
  std::optional<AllocationFailure> failure(std::in_place, failAt);
  velmora::ContractHost host(input, *failure,
                             registered ? &*registered : nullptr);
  const BOOL result = ExtSet(path.units.get());
  const bool failed = failure->Happened();
  // Disarmed before the checks, which allocate.
  failure.reset();
  host.CheckResult(result, failed);
  return 0;
}
