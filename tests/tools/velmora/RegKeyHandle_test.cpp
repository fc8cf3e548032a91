#include "RegKeyHandle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EnvironmentVariable.h"
#include "HostRegistryTable.h"
#include "RecordingHost.h"

namespace velmora {
namespace {

using Calls = std::vector<std::string>;
using namespace std::string_view_literals;

const char16_t kKeyPath[] = u"SOFTWARE\\Velmora\\Test";

class RegKeyHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const HostRegistryTable table = RecordingHost::Table();
    ASSERT_EQ(ExtInit(&table), 1);
  }

  // Puts a key (0x1000, with read and set-value access) into handle through
  // the stored table, as the executor does, and forgets that call.
  void Open(RegKeyHandle& handle) {
    host.PutValue(kKeyPath, u"unrelated", {kRegSz, TextBytes(u"x")});
    ASSERT_EQ(
        StoredHostTable().OpenKey(HKEY_LOCAL_MACHINE, HostText(kKeyPath), 0,
                                  kKeyReadAndSetValue, handle.KeyCell()),
        kSuccess);
    host.ClearCalls();
  }

  void Put(const char16_t* name, DWORD type, std::vector<BYTE> bytes) {
    host.PutValue(kKeyPath, name, {type, std::move(bytes)});
  }

  RecordingHost host;
};

// A handle without a key refuses reads and writes itself. Close is harmless too, and so is the
// destructor that follows.
TEST_F(RegKeyHandleTest, WithoutAKeyNothingReachesTheHost) {
  RegKeyHandle handle;
  std::u16string text = u"kept";
  DWORD number = 7;
  EXPECT_FALSE(handle.ReadStringValue(u"v", text));
  EXPECT_FALSE(handle.ReadDwordValue(u"v", number));
  EXPECT_FALSE(handle.WriteStringValue(u"v", u"text"));
  handle.Close();
  EXPECT_EQ(text, u"kept");
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(host.Calls(), Calls{});
}

TEST_F(RegKeyHandleTest, KeyIsClosedOnceByCloseOrByDestruction) {
  {
    RegKeyHandle handle;
    Open(handle);
    handle.Close();
    handle.Close();
    EXPECT_EQ(handle.Key(), nullptr);
  }
  // One line for two Close calls and a destructor: Close must empty the handle, or the second
  // Close would reach the host again.
  EXPECT_EQ(host.Calls(), Calls{"CloseKey(0x1000) -> 0"});
  {
    RegKeyHandle handle;
    Open(handle);
  }
  // Open cleared the earlier record, so this line comes from the destructor alone. The key is
  // 0x1004 because the host numbers keys in steps of 4 and the first block used up 0x1000.
  EXPECT_EQ(host.Calls(), Calls{"CloseKey(0x1004) -> 0"});
  EXPECT_EQ(host.OpenKeyCount(), 0u);
  EXPECT_EQ(host.BadCloses(), 0u);
}

TEST_F(RegKeyHandleTest, ForgottenKeyIsNeverClosed) {
  {
    RegKeyHandle handle;
    *handle.KeyCell() = reinterpret_cast<HKEY>(RecordingHost::kStrayKey);
    // Without Forget, the destructor at the end of this block would pass the stray key to CloseKey
    // and the call list would not be empty.
    handle.Forget();
  }
  EXPECT_EQ(host.Calls(), Calls{});
}

// Values before the arrow are what the handle passes in: a type cell preset to 1 and a buffer size
// in bytes. Those after it are the host's answer. "C:\Tools" is 8 characters, so with its NUL it
// takes 9 units, or 18 bytes.
TEST_F(RegKeyHandleTest, StringReadAsksForUpTo2048BytesOfRegSz) {
  RegKeyHandle handle;
  Open(handle);
  Put(u"Path", kRegSz, TextBytes(u"C:\\Tools"));
  std::u16string text;
  ASSERT_TRUE(handle.ReadStringValue(u"Path", text));
  EXPECT_EQ(text, u"C:\\Tools");
  EXPECT_EQ(host.Calls(), Calls{"QueryValue(0x1000, 'Path', null, &1, data, "
                                "&2048) -> 0 type 1 size 18"});
}

TEST_F(RegKeyHandleTest, StringReadOfStoredValues) {
  EnvironmentVariable tools("VELMORA_TOOLS", "C:\\Tools");
  // Stored, the text with this variable is short: 14 units of %VELMORA_LONG%, 23 letters and a
  // NUL. Its expansion is 1000 + 23 characters, which with the NUL fills 1024 units exactly. One
  // more letter is refused, so the limit applies after expansion as well.
  EnvironmentVariable longText("VELMORA_LONG", std::string(1000, 'l'));
  // 1023 characters and a NUL are 1024 units, or 2048 bytes, the whole buffer. Adding one
  // character makes 2050 bytes, and the read fails instead of returning a shortened text.
  const std::u16string longest(1023, u'a');
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
    bool read;
    std::u16string text;
  } cases[] = {
      {"1023 characters and NUL, 2048 bytes", kRegSz, TextBytes(longest), true,
       longest},
      {"1024 characters and NUL do not fit", kRegSz, TextBytes(longest + u"a"),
       false, u""},
      {"a NUL inside ends the text", kRegSz, TextBytes(u"ab\0cd"sv), true,
       u"ab"},
      {"an empty value", kRegSz, {}, true, u""},
      {"expandable", kRegExpandSz, TextBytes(u"%VELMORA_TOOLS%\\bin"), true,
       u"C:\\Tools\\bin"},
      {"expansion of 1023 characters", kRegExpandSz,
       TextBytes(u"%VELMORA_LONG%" + std::u16string(23, u'b')), true,
       std::u16string(1000, u'l') + std::u16string(23, u'b')},
      {"expansion of 1024 characters", kRegExpandSz,
       TextBytes(u"%VELMORA_LONG%" + std::u16string(24, u'b')), false, u""},
      {"REG_MULTI_SZ", 7, TextBytes(u"a\0b\0"sv), false, u""},
      {"REG_DWORD", kRegDword, {1, 0, 0, 0}, false, u""},
      {"REG_BINARY", kRegBinary, TextBytes(u"text"), false, u""},
  };
  RegKeyHandle handle;
  Open(handle);
  for (Case& c : cases) {
    Put(u"v", c.type, c.bytes);
    // The marker separates a refused read, which leaves "before", from a successful read of an
    // empty value, which must overwrite it with "".
    std::u16string text = u"before";
    EXPECT_EQ(handle.ReadStringValue(u"v", text), c.read) << c.what;
    EXPECT_EQ(text, c.read ? c.text : u"before") << c.what;
  }
}

// A host that misbehaves cannot make the read run past what it returned, nor
// past the buffer it was given.
TEST_F(RegKeyHandleTest, StringReadStaysWithinTheBytesTheHostReturned) {
  const std::vector<BYTE> noNul(2048, 'a');  // 1024 units of U+6161, no NUL
  // A plain string needs no NUL: all 1024 units come back. The same bytes as an expandable string
  // are refused, since the expansion finds no room for its NUL.
  const std::u16string full(1024, u'\x6161');
  struct Case {
    const char* what;
    DWORD type;
    DWORD size;
    std::vector<BYTE> bytes;
    bool read;
    std::u16string text;
  } cases[] = {
      {"2048 bytes without NUL", kRegSz, 2048, noNul, true, full},
      {"size reported over the buffer", kRegSz, 5000, noNul, true, full},
      {"text past the reported size", kRegSz, 4, TextBytes(u"abcdef"), true,
       u"ab"},
      {"odd size drops the half unit", kRegSz, 5, TextBytes(u"abcdef"), true,
       u"ab"},
      {"zero size", kRegSz, 0, TextBytes(u"abc"), true, u""},
      {"expandable, 2048 bytes without NUL, expansion too long", kRegExpandSz,
       2048, noNul, false, u""},
      {"expandable, text past the reported size", kRegExpandSz, 6,
       TextBytes(u"abcdef"), true, u"abc"},
  };
  RegKeyHandle handle;
  Open(handle);
  // The i-th scripted answer belongs to the i-th read, and ReadStringValue makes one read per
  // call. The loop below must therefore go through the cases in this same order. A size of 5 bytes
  // gives 5 / 2 = 2 whole units, hence "ab".
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    host.AnswerRead(i, cases[i].type, cases[i].size, cases[i].bytes);
  }
  for (const Case& c : cases) {
    std::u16string text = u"before";
    EXPECT_EQ(handle.ReadStringValue(u"v", text), c.read) << c.what;
    EXPECT_EQ(text, c.read ? c.text : u"before") << c.what;
  }
}

TEST_F(RegKeyHandleTest, FailedStringReadKeepsTheResult) {
  RegKeyHandle handle;
  Open(handle);
  // Spoils just the first query, with error 5. The second read gets the host's ordinary answer for
  // a value that was never stored, so both kinds of failure are covered.
  host.Fail(HostEntry::QueryValue, 0, 5);
  std::u16string text = u"before";
  EXPECT_FALSE(handle.ReadStringValue(u"missing", text));
  EXPECT_FALSE(handle.ReadStringValue(u"missing", text));
  EXPECT_EQ(text, u"before");
}

TEST_F(RegKeyHandleTest, DwordReadAsksForFourBytes) {
  RegKeyHandle handle;
  Open(handle);
  Put(u"Count", kRegDword, {42, 0, 0, 0});
  DWORD number = 0;
  ASSERT_TRUE(handle.ReadDwordValue(u"Count", number));
  EXPECT_EQ(number, 42u);
  EXPECT_EQ(host.Calls(), Calls{"QueryValue(0x1000, 'Count', null, &4, data, "
                                "&4) -> 0 type 4 size 4"});
}

// Type and size must both fit: REG_DWORD or REG_BINARY, and exactly 4 bytes. Bytes 78 56 34 12
// read as 0x12345678, lowest byte first. The text "a" with its NUL is also 4 bytes, yet it is
// refused for its type.
TEST_F(RegKeyHandleTest, DwordReadOfStoredValues) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
    bool read;
    DWORD number;
  } cases[] = {
      {"REG_DWORD", kRegDword, {0x78, 0x56, 0x34, 0x12}, true, 0x12345678},
      {"4-byte REG_BINARY, little-endian",
       kRegBinary,
       {1, 2, 3, 4},
       true,
       0x04030201},
      {"8-byte REG_BINARY", kRegBinary, {1, 2, 3, 4, 5, 6, 7, 8}, false, 0},
      {"8-byte REG_DWORD", kRegDword, {1, 2, 3, 4, 5, 6, 7, 8}, false, 0},
      {"3-byte REG_BINARY", kRegBinary, {1, 2, 3}, false, 0},
      {"REG_SZ of 4 bytes", kRegSz, TextBytes(u"a"), false, 0},
      {"missing", 0, {}, false, 0},
  };
  RegKeyHandle handle;
  Open(handle);
  for (const Case& c : cases) {
    // Type 0 marks the case where nothing is stored. It needs a name of its own, because "v" still
    // holds the value of the case before.
    const char16_t* name = c.type == 0 ? u"missing" : u"v";
    if (c.type != 0) {
      Put(u"v", c.type, c.bytes);
    }
    DWORD number = 99;
    EXPECT_EQ(handle.ReadDwordValue(name, number), c.read) << c.what;
    EXPECT_EQ(number, c.read ? c.number : 99u) << c.what;
  }
}

// Sizes count bytes including the NUL: "abc" is (3 + 1) * 2 = 8, and an empty text still sends 2.
// An empty value name is passed on as it is.
TEST_F(RegKeyHandleTest, StringWriteSendsTheTextWithItsNul) {
  RegKeyHandle handle;
  Open(handle);
  EXPECT_TRUE(handle.WriteStringValue(u"", u""));
  EXPECT_TRUE(handle.WriteStringValue(u"Path", u"abc"));
  EXPECT_EQ(host.Calls(),
            (Calls{"SetValue(0x1000, '', 0, 1, '', 2) -> 0",
                   "SetValue(0x1000, 'Path', 0, 1, 'abc', 8) -> 0"}));
  EXPECT_EQ(host.Value(kKeyPath, u"Path"),
            (StoredValue{kRegSz, TextBytes(u"abc")}));
  EXPECT_EQ(host.Value(kKeyPath, u""), (StoredValue{kRegSz, TextBytes(u"")}));
}

TEST_F(RegKeyHandleTest, StringWriteReportsTheHostsFailure) {
  RegKeyHandle handle;
  Open(handle);
  host.Fail(HostEntry::SetValue, 0, 5);
  EXPECT_FALSE(handle.WriteStringValue(u"Path", u"abc"));
  // The scripted failure covers the first SetValue alone; the handle keeps its key after a failed
  // write and can be used again.
  EXPECT_TRUE(handle.WriteStringValue(u"Path", u"abc"));
}

}  // namespace
}  // namespace velmora
