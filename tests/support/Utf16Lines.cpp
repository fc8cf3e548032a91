#include "Utf16Lines.h"

#include <fstream>
#include <iterator>

std::vector<std::wstring> Utf16Lines(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  bytes.copy(reinterpret_cast<char*>(text.data()),
             text.size() * sizeof(wchar_t));
  std::vector<std::wstring> lines;
  for (std::size_t begin = 0, end = text.find(L"\r\n");
       end != std::wstring::npos;
       begin = end + 2, end = text.find(L"\r\n", begin)) {
    lines.push_back(text.substr(begin, end - begin));
  }
  return lines;
}
