// Host calls as RecordingHost logs them, for the cases where every call
// succeeds and the values are missing, with the keys the host hands out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "HostCallText.h"

inline std::string HandleText(unsigned handle) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", handle);
  return text;
}

// One string request for a missing value: CreateKey and CloseKey of the key
// created, then OpenKey of the key opened (created + 4), the probe, SetValue
// and CloseKey.
inline std::vector<std::string> MissingValueCalls(const std::string& keyPath,
                                                  const std::string& name,
                                                  const std::u16string& data,
                                                  unsigned created) {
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

// ExtSet for an accepted path on a fresh host: the default value, then "Path"
// (the text before the last backslash) when the path holds a backslash, then
// the shell notification.
inline std::vector<std::string> RegistrationCalls(const std::string& exeName,
                                                  const std::u16string& path) {
  const std::string key =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exeName;
  std::vector<std::string> calls = MissingValueCalls(key, "", path, 0x1000);
  if (const auto slash = path.rfind(u'\\'); slash != std::u16string::npos) {
    const std::vector<std::string> folder =
        MissingValueCalls(key, "Path", path.substr(0, slash), 0x1008);
    calls.insert(calls.end(), folder.begin(), folder.end());
  }
  calls.push_back("SHChangeNotify(0x8000000, 0, null, null)");
  return calls;
}
