// The App Paths keys of the registry that this test program runs on, as the
// tests that run velmora's hosts as child processes read, write and remove
// them around each run. root is HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER; view
// is KEY_WOW64_32KEY, KEY_WOW64_64KEY, or 0 for this process's own view.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>

// SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\exeName.
std::wstring AppPathsKeyPath(const std::wstring& exeName);

// The text of exeName's value valueName ("" for the default value); nullopt
// when there is no such key or value. A value that is not REG_SZ is a test
// failure (and nullopt).
std::optional<std::wstring> AppPathsValue(HKEY root,
                                          const std::wstring& exeName,
                                          const wchar_t* valueName,
                                          REGSAM view = 0);

// exeName's value valueName as stored: its type and its data as UTF-16 code
// units, a final NUL included; nullopt when there is no such key or value.
std::optional<std::pair<DWORD, std::wstring>> AppPathsStoredValue(
    HKEY root, const std::wstring& exeName, const wchar_t* valueName,
    REGSAM view = 0);

bool AppPathsKeyExists(HKEY root, const std::wstring& exeName, REGSAM view = 0);

// Success when exeName has no key; otherwise a failure that says what the key
// registers.
::testing::AssertionResult NoAppPathsKey(HKEY root, const std::wstring& exeName,
                                         REGSAM view = 0);

// Writes exeName's value valueName with type and data's code units as they
// are (no NUL added), making the key when needed; a failure is a test failure.
void PutAppPathsValue(HKEY root, const std::wstring& exeName,
                      const wchar_t* valueName, DWORD type,
                      const std::wstring& data, REGSAM view = 0);

// Removes exeName's key with all it holds; the registry's result
// (ERROR_FILE_NOT_FOUND when there was none). A key that is a registry link
// is removed as the link, and what it leads to stays.
LSTATUS RemoveAppPathsKey(HKEY root, const std::wstring& exeName,
                          REGSAM view = 0);

// Makes exeName's key under HKEY_LOCAL_MACHINE a registry link to target, a
// key's full registry name (\REGISTRY\MACHINE\SOFTWARE\...), as an
// administrator makes one: RegCreateKeyExW with REG_OPTION_CREATE_LINK, then
// the REG_LINK value SymbolicLinkValue, the name without a NUL. Whatever the
// key was is removed first; a failure is a test failure.
void MakeAppPathsLink(const std::wstring& exeName, const std::wstring& target,
                      REGSAM view = 0);

// The target of exeName's key when it is a registry link (opened with
// REG_OPTION_OPEN_LINK, its REG_LINK SymbolicLinkValue); nullopt when there
// is no key, or it is no link.
std::optional<std::wstring> AppPathsLinkTarget(const std::wstring& exeName,
                                               REGSAM view = 0);

// A key outside App Paths for registry links to lead to:
// HKEY_LOCAL_MACHINE\SOFTWARE\VelmoraLinkTarget, in the 64-bit view (in a
// 32-bit prefix, the one view), by its full registry name.
inline const std::wstring kLinkTarget =
    L"\\REGISTRY\\MACHINE\\SOFTWARE\\VelmoraLinkTarget";

// Writes kLinkTarget's value name as REG_SZ text, with its NUL, making the key
// when needed; a failure is a test failure.
void PutLinkTargetValue(const wchar_t* name, const std::wstring& text);

// kLinkTarget's value name as REG_SZ text; nullopt when there is no such key
// or value, or it is of another type.
std::optional<std::wstring> LinkTargetValue(const wchar_t* name);

// Removes kLinkTarget with all it holds.
void RemoveLinkTarget();
