// Host calls as RecordingHost logs them, for the cases where every call
// succeeds and the values are missing or there, with the keys the host hands
// out; and
// the paths that both the linked and the loaded library are tried with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HostCallText.h"

inline std::string HandleText(std::uintptr_t handle) {
  return velmora::KeyText(reinterpret_cast<HKEY>(handle));
}

// One string request for a missing value: CreateKey and CloseKey of the key
// created, then OpenKey of the key opened (created + 4), the probe, SetValue
// and CloseKey.
inline std::vector<std::string> MissingValueCalls(const std::string& keyPath,
                                                  const std::string& name,
                                                  const std::u16string& data,
                                                  std::uintptr_t created) {
  const std::string key = "'" + keyPath + "'";
  const std::string c = HandleText(created);
  const std::string o = HandleText(created + 4);
  return {
      "CreateKey(HKLM, " + key +
          ", 0, null, 0, 0x20019, null, &null, &cell) -> 0 key " + c,
      "CloseKey(" + c + ") -> 0",
      "OpenKey(HKLM, " + key + ", 0, 0x2001b, &null) -> 0 key " + o,
      "QueryValue(" + o + ", '" + name + "', null, null, null, null) -> 2",
      "SetValue(" + o + ", '" + name + "', 0, 1, '" + velmora::Printable(data) +
          "', " + std::to_string((data.size() + 1) * 2) + ") -> 0",
      "CloseKey(" + o + ") -> 0",
  };
}

// One string request for a value that is there: as MissingValueCalls, but
// the probe finds it, and the value is read into room for 2048 bytes before
// SetValue; read is that read's answer as logged ("-> 0 type 1 size 8").
inline std::vector<std::string> PresentValueCalls(const std::string& keyPath,
                                                  const std::string& name,
                                                  const std::u16string& data,
                                                  std::uintptr_t created,
                                                  const std::string& read) {
  std::vector<std::string> calls =
      MissingValueCalls(keyPath, name, data, created);
  const std::string query =
      "QueryValue(" + HandleText(created + 4) + ", '" + name + "', null, ";
  calls[3] = query + "null, null, null) -> 0";
  calls.insert(calls.begin() + 4, query + "&1, data, &2048) " + read);
  return calls;
}

// ExtSet for an accepted path on a fresh host: the default value, then
// "Path" with folder when the path holds a backslash (the caller names the
// folder itself, so that the plan's own rule cannot pass for it), then the
// shell notification.
inline std::vector<std::string> RegistrationCalls(
    const std::string& exeName, const std::u16string& path,
    const std::optional<std::u16string>& folder) {
  const std::string key =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exeName;
  std::vector<std::string> calls = MissingValueCalls(key, "", path, 0x1000);
  if (folder) {
    const std::vector<std::string> folderCalls =
        MissingValueCalls(key, "Path", *folder, 0x1008);
    calls.insert(calls.end(), folderCalls.begin(), folderCalls.end());
  }
  calls.push_back("SHChangeNotify(0x8000000, 0, null, null)");
  return calls;
}

// Paths that ExtSet accepts, each with the key name it registers under and
// the folder it writes as "Path" (the text before the last backslash; none
// without a backslash): either name alone, in a folder, both names in one
// path, slashes that are not backslashes, and the longest path.
struct AcceptedPath {
  std::u16string path;
  std::string exeName;
  std::optional<std::u16string> folder;
};
inline const std::vector<AcceptedPath> kAcceptedPaths = {
    {u"C:\\Program Files\\Pavex\\pavex.exe", "pavex6.exe",
     u"C:\\Program Files\\Pavex"},
    {u"C:\\Tools\\kestrelix.exe", "kestrelix.exe", u"C:\\Tools"},
    {u"D:\\kestrelix.exe\\pavex.exe", "pavex6.exe", u"D:\\kestrelix.exe"},
    {u"D:\\kestrelix.exe.d\\run.bat", "kestrelix.exe", u"D:\\kestrelix.exe.d"},
    {u"pavex.exe", "pavex6.exe", std::nullopt},
    {u"kestrelix.exe", "kestrelix.exe", std::nullopt},
    {u"C:/Tools/pavex.exe", "pavex6.exe", std::nullopt},
    {u"C:\\Tools/pavex.exe", "pavex6.exe", u"C:"},
    {u"C:" + std::u16string(247, u'd') + u"\\pavex.exe", "pavex6.exe",
     u"C:" + std::u16string(247, u'd')},
};

// Paths that ExtSet refuses without a call: no exact, case-sensitive name
// within a NUL-terminated text of at most 259 units.
inline const std::vector<std::u16string> kRefusedPaths = {
    u"",
    u"C:\\Pavex\\PAVEX.EXE",
    u"C:\\Pavex\\Pavex.exe",
    u"C:\\Tools\\Kestrelix.exe",
    u"C:\\Pavex\\pavex6.exe",
    u"C:\\Pavex\\pavex.ex",
    u"C:\\Pavex\\pavex .exe",
    u"C:\\Tools\\kestrelix" + std::u16string(1, u'\0') + u".exe",
    u"C:" + std::u16string(248, u'd') + u"\\pavex.exe",
    u"C:\\pavex.exe" + std::u16string(248, u'd'),
    u"C:" + std::u16string(4000, u'd') + u"\\pavex.exe",
    u"C:\\pavex.exe" + std::u16string(5000, u'd'),
};
