// The recording host's own promises, which the library's and the DLL's tests
// (and velmora-host's dry run) rest on: its key bookkeeping counts what it says
// it counts, a key answers only the access it was opened with, and key paths
// and value names compare as Windows compares them.
#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HostCallText.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace velmora {
namespace {

#if !defined(_WIN32)
// The native build has no windows.h: what winerror.h and winnt.h define.
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr DWORD REG_SZ = 1;
#endif

const char16_t kKeyPath[] = u"SOFTWARE\\Velmora\\Test";

LPCWSTR Text(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }

// A key of the host, created with access; null when the create failed.
HKEY Create(RecordingHost& host, const char16_t* path,
            REGSAM access = KEY_READ) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (host.CreateKey(HKEY_LOCAL_MACHINE, Text(path), 0, nullptr, 0, access,
                     nullptr, &key, &disposition) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

HKEY Open(RecordingHost& host, const char16_t* path, REGSAM access) {
  HKEY key = nullptr;
  if (host.OpenKey(HKEY_LOCAL_MACHINE, Text(path), 0, access, &key) !=
      ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

LSTATUS SetText(RecordingHost& host, HKEY key, const char16_t* name,
                std::u16string_view text) {
  const std::vector<BYTE> bytes = TextBytes(text);
  return host.SetValue(key, Text(name), 0, REG_SZ, bytes.data(),
                       static_cast<DWORD>(bytes.size()));
}

LSTATUS Probe(RecordingHost& host, HKEY key, const char16_t* name) {
  return host.QueryValue(key, Text(name), nullptr, nullptr, nullptr, nullptr);
}

#if defined(_WIN32)
// kKeyPath under HKEY_CURRENT_USER of the real registry, with the REG_SZ
// default value "before", where the windows build asks the registry itself
// what the host must answer; removed with all it holds when this ends.
class RealKey {
 public:
  RealKey() {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Text(kKeyPath), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(SetText(key, u"", u"before"), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  ~RealKey() { RegDeleteTreeW(HKEY_CURRENT_USER, Text(kKeyPath)); }
  RealKey(const RealKey&) = delete;
  RealKey& operator=(const RealKey&) = delete;

  // Opens path (kKeyPath or a key under it) with access; null when the
  // registry refuses.
  static HKEY Open(const char16_t* path, REGSAM access) {
    HKEY key = nullptr;
    return RegOpenKeyExW(HKEY_CURRENT_USER, Text(path), 0, access, &key) ==
                   ERROR_SUCCESS
               ? key
               : nullptr;
  }

  static LSTATUS SetText(HKEY key, const char16_t* name,
                         std::u16string_view text) {
    const std::vector<BYTE> bytes = TextBytes(text);
    return RegSetValueExW(key, Text(name), 0, REG_SZ, bytes.data(),
                          static_cast<DWORD>(bytes.size()));
  }

  static LSTATUS Probe(HKEY key, const char16_t* name) {
    return RegQueryValueExW(key, Text(name), nullptr, nullptr, nullptr,
                            nullptr);
  }

  // The key's default value as the registry holds it now.
  static std::u16string DefaultValue() {
    char16_t text[64];
    DWORD size = sizeof(text);
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, Text(kKeyPath), nullptr,
                           RRF_RT_REG_SZ, nullptr, text, &size),
              ERROR_SUCCESS);
    return std::u16string(text, size / sizeof(char16_t) - 1);
  }
};
#endif

TEST(RecordingHostTest, CountsOpenKeysTheMostAtOnceAndEveryBadClose) {
  struct Counts {
    std::size_t open;
    std::size_t most;
    std::size_t bad;
  };
  const struct {
    const char* what;
    std::function<void(RecordingHost&)> calls;
    Counts counts;
  } cases[] = {
      {"nothing", [](RecordingHost&) {}, {0, 0, 0}},
      {"a key created and closed",
       [](RecordingHost& host) {
         EXPECT_EQ(host.CloseKey(Create(host, kKeyPath)), ERROR_SUCCESS);
       },
       {0, 1, 0}},
      {"a key created and left open",
       [](RecordingHost& host) { Create(host, kKeyPath); },
       {1, 1, 0}},
      {"a key closed twice",
       [](RecordingHost& host) {
         const HKEY key = Create(host, kKeyPath);
         EXPECT_EQ(host.CloseKey(key), ERROR_SUCCESS);
         EXPECT_EQ(host.CloseKey(key), ERROR_INVALID_HANDLE);
       },
       {0, 1, 1}},
      {"a key it never gave closed",
       [](RecordingHost& host) {
         EXPECT_EQ(
             host.CloseKey(reinterpret_cast<HKEY>(std::uintptr_t{0x1234})),
             ERROR_INVALID_HANDLE);
       },
       {0, 0, 1}},
      {"the key a failed create wrote closed",
       [](RecordingHost& host) {
         host.FailWritingKey(HostEntry::CreateKey, 0, ERROR_ACCESS_DENIED);
         HKEY key = nullptr;
         EXPECT_EQ(host.CreateKey(HKEY_LOCAL_MACHINE, Text(kKeyPath), 0,
                                  nullptr, 0, KEY_READ, nullptr, &key, nullptr),
                   ERROR_ACCESS_DENIED);
         EXPECT_EQ(host.CloseKey(key), ERROR_INVALID_HANDLE);
       },
       {0, 0, 1}},
      {"null closed",
       [](RecordingHost& host) {
         EXPECT_EQ(host.CloseKey(nullptr), ERROR_INVALID_HANDLE);
       },
       {0, 0, 1}},
      {"two keys open at once",
       [](RecordingHost& host) {
         const HKEY created = Create(host, kKeyPath);
         const HKEY opened = Open(host, kKeyPath, KEY_READ);
         EXPECT_NE(created, opened);
         EXPECT_EQ(host.CloseKey(created), ERROR_SUCCESS);
         EXPECT_EQ(host.CloseKey(opened), ERROR_SUCCESS);
       },
       {0, 2, 0}},
      {"two keys, one after the other",
       [](RecordingHost& host) {
         EXPECT_EQ(host.CloseKey(Create(host, kKeyPath)), ERROR_SUCCESS);
         EXPECT_EQ(host.CloseKey(Open(host, kKeyPath, KEY_READ)),
                   ERROR_SUCCESS);
       },
       {0, 1, 0}},
      {"three at once, then one closed twice and one left open",
       [](RecordingHost& host) {
         const HKEY first = Create(host, kKeyPath);
         const HKEY second = Create(host, kKeyPath);
         Create(host, kKeyPath);
         EXPECT_EQ(host.CloseKey(first), ERROR_SUCCESS);
         EXPECT_EQ(host.CloseKey(second), ERROR_SUCCESS);
         EXPECT_EQ(host.CloseKey(second), ERROR_INVALID_HANDLE);
         EXPECT_EQ(host.CloseKey(first), ERROR_INVALID_HANDLE);
       },
       {1, 3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host;
    c.calls(host);
    EXPECT_EQ(host.OpenKeyCount(), c.counts.open) << "keys open";
    EXPECT_EQ(host.MostKeysOpen(), c.counts.most) << "most keys open at once";
    EXPECT_EQ(host.BadCloses(), c.counts.bad) << "bad closes";
  }
}

// A key answers only what its access allows, as the registry does: a write
// needs KEY_SET_VALUE, a read KEY_QUERY_VALUE; a refused call changes nothing.
// In the windows build the registry itself gives each answer too.
TEST(RecordingHostTest, KeyAnswersOnlyTheAccessItWasOpenedWith) {
  const struct {
    const char* what;
    REGSAM access;
    LSTATUS write;
    LSTATUS read;
  } cases[] = {
      {"KEY_READ", KEY_READ, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {"KEY_SET_VALUE", KEY_SET_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {"KEY_READ | KEY_SET_VALUE", KEY_READ | KEY_SET_VALUE, ERROR_SUCCESS,
       ERROR_SUCCESS},
      {"KEY_QUERY_VALUE", KEY_QUERY_VALUE, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host;
    host.PutValue(kKeyPath, u"", {REG_SZ, TextBytes(u"before")});
    const HKEY key = Open(host, kKeyPath, c.access);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(SetText(host, key, u"", u"after"), c.write);
    EXPECT_EQ(Probe(host, key, u""), c.read);
    EXPECT_EQ(
        host.Value(kKeyPath, u""),
        (StoredValue{REG_SZ, TextBytes(c.write == ERROR_SUCCESS ? u"after"
                                                                : u"before")}));
    EXPECT_EQ(host.CloseKey(key), ERROR_SUCCESS);
#if defined(_WIN32)
    const RealKey real;
    const HKEY realKey = RealKey::Open(kKeyPath, c.access);
    ASSERT_NE(realKey, nullptr);
    EXPECT_EQ(RealKey::SetText(realKey, u"", u"after"), c.write)
        << "the registry's answer to the write";
    EXPECT_EQ(RealKey::Probe(realKey, u""), c.read)
        << "the registry's answer to the read";
    RegCloseKey(realKey);
    EXPECT_EQ(RealKey::DefaultValue(),
              c.write == ERROR_SUCCESS ? u"after" : u"before");
#endif
  }
}

// Key paths and value names compare as Windows compares them, ASCII letters
// without regard to case; other characters, those next to the letters among
// them, are themselves. In the windows build the registry itself compares the
// same names too.
TEST(RecordingHostTest, NamesCompareWithoutLetterCase) {
  RecordingHost host;
  host.PutValue(kKeyPath, u"Path", {REG_SZ, TextBytes(u"C:\\Tools")});
  EXPECT_TRUE(host.KeyExists(u"software\\VELMORA\\tEST"));
  EXPECT_FALSE(host.KeyExists(u"SOFTWARE\\Velmora\\Tes"));

  const HKEY key =
      Open(host, u"SOFTWARE\\VELMORA\\TEST", KEY_READ | KEY_SET_VALUE);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(Probe(host, key, u"PATH"), ERROR_SUCCESS);
  // One value, written under another case of its name.
  EXPECT_EQ(SetText(host, key, u"path", u"D:\\Tools"), ERROR_SUCCESS);
  EXPECT_EQ(host.CloseKey(key), ERROR_SUCCESS);
  ASSERT_EQ(host.Keys().size(), 1u);
  const RegistryValues& values = host.Keys().at(kKeyPath);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values.begin()->second,
            (StoredValue{REG_SZ, TextBytes(u"D:\\Tools")}));
#if defined(_WIN32)
  {
    const RealKey real;
    const HKEY realKey = RealKey::Open(kKeyPath, KEY_SET_VALUE);
    ASSERT_NE(realKey, nullptr);
    EXPECT_EQ(RealKey::SetText(realKey, u"Path", u"C:\\Tools"), ERROR_SUCCESS);
    RegCloseKey(realKey);
    const HKEY otherCase =
        RealKey::Open(u"SOFTWARE\\VELMORA\\TEST", KEY_QUERY_VALUE);
    ASSERT_NE(otherCase, nullptr) << "the registry";
    EXPECT_EQ(RealKey::Probe(otherCase, u"PATH"), ERROR_SUCCESS)
        << "the registry";
    RegCloseKey(otherCase);
  }
#endif

  // '@' and '`', '[' and '{', ']' and '}', '^' and '~' are a letter's
  // distance apart, and different names all the same.
  const struct {
    const char16_t* stored;
    const char16_t* asked;
  } others[] = {{u"a@", u"a`"}, {u"a[", u"a{"}, {u"a]", u"a}"}, {u"a^", u"a~"}};
  for (const auto& [stored, asked] : others) {
    SCOPED_TRACE(Printable(stored) + " asked for as " + Printable(asked));
    RecordingHost other;
    other.PutValue(kKeyPath, stored, {REG_SZ, TextBytes(u"x")});
    other.PutValue(stored, u"", {REG_SZ, TextBytes(u"x")});
    EXPECT_FALSE(other.Value(kKeyPath, asked).has_value());
    EXPECT_FALSE(other.KeyExists(asked));
    EXPECT_EQ(Open(other, asked, KEY_READ), nullptr);
#if defined(_WIN32)
    const RealKey real;
    const std::u16string under = std::u16string(kKeyPath) + u"\\";
    const HKEY realKey = RealKey::Open(kKeyPath, KEY_SET_VALUE);
    ASSERT_NE(realKey, nullptr);
    EXPECT_EQ(RealKey::SetText(realKey, stored, u"x"), ERROR_SUCCESS);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(realKey, Text(stored), 0, nullptr, 0,
                              KEY_QUERY_VALUE, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
    RegCloseKey(realKey);
    const HKEY reading = RealKey::Open(kKeyPath, KEY_QUERY_VALUE);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(RealKey::Probe(reading, asked), ERROR_FILE_NOT_FOUND)
        << "the registry's value";
    RegCloseKey(reading);
    EXPECT_EQ(RealKey::Open((under + asked).c_str(), KEY_READ), nullptr)
        << "the registry's key";
#endif
  }
  EXPECT_EQ(Open(host, u"SOFTWARE\\Velmora\\Other", KEY_READ), nullptr);
  HKEY missing = nullptr;
  EXPECT_EQ(host.OpenKey(HKEY_LOCAL_MACHINE, Text(u"software\\velmora\\other"),
                         0, KEY_READ, &missing),
            ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace velmora
