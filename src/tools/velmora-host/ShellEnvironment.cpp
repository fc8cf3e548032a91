#include "ShellEnvironment.h"

#include <algorithm>

namespace velmora {
namespace {

bool SameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool OnWindows64() {
  if constexpr (sizeof(void*) == 8) {
    return true;
  }
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) != 0 && wow64 != 0;
}

ShellEnvironment::ShellEnvironment(REGSAM view) {
  wchar_t* const block = GetEnvironmentStringsW();
  if (block != nullptr) {
    for (const wchar_t* entry = block; *entry != L'\0';
         entry += std::wstring_view(entry).size() + 1) {
      const std::wstring_view text(entry);
      const std::size_t equals = text.find(L'=', 1);
      if (text.front() != L'=' && equals != std::wstring_view::npos) {
        variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
      }
    }
    FreeEnvironmentStringsW(block);
  }
  if (!OnWindows64()) {
    return;
  }
  const bool shell64 = view != KEY_WOW64_32KEY;
  const bool process64 = sizeof(void*) == 8;
  if (shell64 && !process64) {
    const std::optional<std::wstring> architecture =
        Get(L"PROCESSOR_ARCHITEW6432");
    Set(L"ProgramFiles", Get(L"ProgramW6432"));
    Set(L"CommonProgramFiles", Get(L"CommonProgramW6432"));
    Set(L"PROCESSOR_ARCHITECTURE", architecture);
    Set(L"PROCESSOR_ARCHITEW6432", std::nullopt);
  } else if (!shell64 && process64) {
    const std::optional<std::wstring> architecture =
        Get(L"PROCESSOR_ARCHITECTURE");
    Set(L"ProgramFiles", Get(L"ProgramFiles(x86)"));
    Set(L"CommonProgramFiles", Get(L"CommonProgramFiles(x86)"));
    Set(L"PROCESSOR_ARCHITEW6432", architecture);
    Set(L"PROCESSOR_ARCHITECTURE", L"x86");
  }
}

std::optional<std::wstring> ShellEnvironment::Get(
    std::wstring_view name) const {
  for (const auto& [variable, value] : variables) {
    if (SameName(variable, name)) {
      return value;
    }
  }
  return std::nullopt;
}

void ShellEnvironment::Set(std::wstring_view name,
                           const std::optional<std::wstring>& value) {
  // Not std::erase_if: libstdc++ hands the predicate on through std::ref, and
  // clang 16 names reference_wrapper's conversion to a lambda in CodeView by
  // the lambda's full source path, which -ffile-prefix-map does not reach, so
  // the sources' folder would be in velmora-host.pdb.
  const auto named = [name](const auto& variable) {
    return SameName(variable.first, name);
  };
  variables.erase(std::remove_if(variables.begin(), variables.end(), named),
                  variables.end());
  if (value) {
    variables.emplace_back(name, *value);
  }
}

std::wstring ShellEnvironment::Expand(std::wstring_view text) const {
  std::wstring expanded;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(L'%', at);
    const std::size_t close = open == std::wstring_view::npos
                                  ? std::wstring_view::npos
                                  : text.find(L'%', open + 1);
    if (close == std::wstring_view::npos) {
      expanded += text.substr(at);
      break;
    }
    expanded += text.substr(at, open - at);
    const std::wstring_view name = text.substr(open + 1, close - open - 1);
    const std::optional<std::wstring> value =
        name.empty() ? std::nullopt : Get(name);
    if (value) {
      expanded += *value;
    } else {
      expanded += text.substr(open, close - open + 1);
    }
    at = close + 1;
  }
  return expanded;
}

}  // namespace velmora
