// The lines of a text file that an NSIS installer wrote with FileWriteUTF16LE:
// UTF-16LE without a BOM, a CR LF after each line.
#pragma once

#include <string>
#include <vector>

// The file's lines, each without its CR LF; text after the last CR LF is no
// line. None when there is no such file.
std::vector<std::wstring> Utf16Lines(const std::wstring& path);
