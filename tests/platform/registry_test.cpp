/*
 * Checks the Windows-style registry calls against a store kept in the SQLite file registry.db
 * under the platform's root folder. Tests create keys through the fixture's helpers, then read
 * them back by another call, another spelling of the path or a fresh handle, so that the stored
 * state is checked along with the return codes. Handles sit in Key objects local to a test body;
 * they close before TearDown runs, which then expects no key to be open. The last tests go beneath
 * the calls: they switch the root folder or write registry.db themselves, so there it matters when
 * the registry is first used, left and opened again.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "testsupport/TempRoot.h"

namespace {

// Closes its key at the end of the scope.
struct Key {
  HKEY h = nullptr;
  Key() = default;
  // A copy would hold the same handle and close it a second time.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    // The result of the close is dropped; a handle that fails to close shows up in TearDown's
    // count instead.
    if (h) RegCloseKey(h);
  }
  // Lets a Key be passed as the result parameter of an open or create call. A handle already held
  // is not closed first, so h should be null at that point or the old handle leaks.
  PHKEY operator&() { return &h; }
  operator HKEY() const { return h; }
};

constexpr const char* kSettings = "Software\\Tarvex Imaging Inc.\\KM310-0\\General";

// Fixture with thin wrappers that return the raw error code, so each test can decide whether a
// failure ends it (ASSERT) or is only recorded (EXPECT).
class RegistryTest : public km::test::TempRootTest {
 protected:
  // Locals of the test body are destroyed before this runs, so a count above zero means a handle
  // was opened outside a Key or its h was overwritten.
  void TearDown() override { EXPECT_EQ(km::platform::OpenRegistryKeyCount(), 0u) << "key handle leaked"; }

  static LONG Create(HKEY parent, const char* sub, Key& key, DWORD* disposition = nullptr,
                     REGSAM sam = KEY_ALL_ACCESS) {
    // Here &key is Key's own operator, which yields the address of its handle. No class is given;
    // the test for classes calls RegCreateKeyEx itself.
    return RegCreateKeyEx(parent, sub, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key, disposition);
  }
  static LONG SetString(HKEY key, const char* name, const std::string& text) {
    // The size counts the terminating NUL, as the API expects for text: "C:\abc" is stored as 7
    // bytes.
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
  }
  static LONG SetDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  // The value's type and bytes, or the error.
  static LONG Query(HKEY key, const char* name, DWORD& type, std::string& data) {
    DWORD size = 0;
    // Asks for the size first with no buffer, then reads into a string of exactly that size. On
    // failure here, data keeps what it held before.
    LONG rc = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    data.assign(size, '\0');
    return RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size);
  }
  static std::vector<std::string> SubKeys(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      // Must be set again on each pass: the call takes the buffer size in it and gives back the
      // length of the name, so a short name would shrink the room for the next one.
      DWORD size = sizeof name;
      LONG rc = RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_SUCCESS) {
        // The end of the list is the one error expected. Another one fails the test but still
        // returns the names found so far, so the loop cannot run on.
        EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
        return names;
      }
      // The length given back leaves out the NUL, although the size passed in must include room
      // for it.
      EXPECT_EQ(size, std::strlen(name));
      names.emplace_back(name, size);
    }
  }
  static std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      DWORD size = sizeof name;
      // Same protocol as SubKeys, with the value's type and data left out by passing null for
      // them.
      LONG rc = RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_SUCCESS) {
        EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
        return names;
      }
      names.emplace_back(name, size);
    }
  }
  static bool Exists(HKEY parent, const char* sub) {
    Key k;
    // Any failure counts as absent, not just ERROR_FILE_NOT_FOUND. The handle is closed again on
    // return, so asking leaves nothing open.
    return RegOpenKeyEx(parent, sub, 0, KEY_READ, &k) == ERROR_SUCCESS;
  }
};

TEST_F(RegistryTest, CreateMakesTheWholePathThenOpensIt) {
  DWORD disposition = 0;
  {
    Key k;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, kSettings, k, &disposition), ERROR_SUCCESS);
    // The disposition speaks of the last key of the path; its parents are made on the way and are
    // looked up below.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  }
  for (const char* path :
       {"Software", "Software\\Tarvex Imaging Inc.", "Software\\Tarvex Imaging Inc.\\KM310-0"})
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, path)) << path;
  // The same path, the same path in another case, and a parent with one trailing backslash. A
  // single one at the end is accepted, while two are refused in RefusesMalformedPathsAndArguments.
  const char* again[] = {kSettings, "SOFTWARE\\tarvex imaging inc.\\km310-0\\general",
                         "Software\\Tarvex Imaging Inc.\\"};
  for (const char* path : again) {
    Key k;
    // Cleared so that the result of the pass before cannot satisfy the check.
    disposition = 0;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, path, k, &disposition), ERROR_SUCCESS) << path;
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY) << path;
  }
  // The three roots are separate trees.
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\Tarvex Imaging Inc."));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "Software"));
}

TEST_F(RegistryTest, OpenFindsOnlyExistingKeys) {
  Key created, opened, missing;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex Imaging Inc.\\Shared Files", created),
            ERROR_SUCCESS);
  // A null name means the key's default value. It is read back below with an empty name, which
  // means the same value.
  ASSERT_EQ(SetString(created, nullptr, "C:\\Program Files\\Tarvex Imaging\\Shared Files"), ERROR_SUCCESS);
  ASSERT_EQ(
      RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\tarvex imaging inc.\\shared files", 0, KEY_READ, &opened),
      ERROR_SUCCESS);
  DWORD type = 0;
  std::string data;
  ASSERT_EQ(Query(opened, "", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, std::string("C:\\Program Files\\Tarvex Imaging\\Shared Files") + '\0');

  // A recognisable non-null handle, to show that a failed open does not write to its result.
  missing.h = reinterpret_cast<HKEY>(uintptr_t{0x1234});
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nobody", 0, KEY_READ, &missing),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.h, reinterpret_cast<HKEY>(uintptr_t{0x1234})) << "result untouched on failure";
  // Must be cleared before the destructor runs, or it would close a handle that was never opened.
  // The checks in between are EXPECT, so none of them can return early and skip this.
  missing.h = nullptr;
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nobody")) << "open must not create";
}

TEST_F(RegistryTest, EmptySubkeyOpensTheSameKeyAgain) {
  Key k, again;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "A", k), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyEx(k, nullptr, 0, KEY_ALL_ACCESS, &again), ERROR_SUCCESS);
  // Two handles, one key: the value written through the new handle is then found through the old
  // one.
  EXPECT_NE(again.h, k.h);
  ASSERT_EQ(SetDword(again, "x", 7), ERROR_SUCCESS);
  DWORD type;
  std::string data;
  EXPECT_EQ(Query(k, "x", type, data), ERROR_SUCCESS);

  HKEY same = nullptr;
  EXPECT_EQ(RegOpenKey(k, "", &same), ERROR_SUCCESS);
  // Unlike RegOpenKeyEx above, no new handle is made. That is why same is a plain HKEY: a Key
  // would close k's handle a second time.
  EXPECT_EQ(same, k.h) << "RegOpenKey with no subkey gives the key itself back";
}

TEST_F(RegistryTest, RefusesMalformedPathsAndArguments) {
  // A backslash at the start, an empty name in the middle, and two backslashes at the end. Create
  // and open must give the same error for each.
  struct Case {
    const char* path;
    LONG error;
  } cases[] = {
      {"\\Software", ERROR_BAD_PATHNAME},
      {"Software\\\\X", ERROR_BAD_PATHNAME},
      {"Software\\\\", ERROR_BAD_PATHNAME},
  };
  for (const auto& c : cases) {
    Key k;
    EXPECT_EQ(Create(HKEY_CURRENT_USER, c.path, k), c.error) << c.path;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &k), c.error) << c.path;
    // Neither failed call wrote a handle, so k has nothing to close.
    EXPECT_EQ(k.h, nullptr);
  }
  Key longest, tooLong;
  // One name in a path may have up to 255 bytes; at 256 the error is ERROR_INVALID_PARAMETER and
  // not the one for a malformed path.
  EXPECT_EQ(Create(HKEY_CURRENT_USER, std::string(255, 'n').c_str(), longest), ERROR_SUCCESS);
  EXPECT_EQ(Create(HKEY_CURRENT_USER, std::string(256, 'n').c_str(), tooLong), ERROR_INVALID_PARAMETER);
  // There is nowhere to put the handle, so the call is refused although the path itself is valid.
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, UnknownAndClosedHandlesAreRefused) {
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "A", k), ERROR_SUCCESS);
  // Keeps the number of the closed handle. k.h is then set to null, since the destructor would
  // otherwise close it again.
  HKEY closed = k.h;
  ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  k.h = nullptr;
  // A handle that was open once, null, and a number that no call here returned. Each must be
  // refused by every kind of operation, with the same error.
  for (HKEY bad : {closed, static_cast<HKEY>(nullptr), reinterpret_cast<HKEY>(uintptr_t{0x80000005})}) {
    Key sub;
    DWORD size = 0;
    char name[16];
    DWORD nameSize = sizeof name;
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(bad, "B", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Create(bad, "B", sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(bad, "v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(bad, "v", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyEx(bad, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteTree(bad, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegFlushKey(bad), ERROR_INVALID_HANDLE);
  }
  // The flush that follows shows that the root handle still works after being closed.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "closing a root does nothing";
  EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  const DWORD dword = 0x12345678;
  const QWORD qword = 0x0102030405060708ull;
  // The bytes are built with explicit lengths, because a plain literal would stop at its first
  // NUL: the 5 bytes of "Binary" begin with one. The text entries already carry their terminators,
  // so what is stored should equal what was written, byte for byte.
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {"", REG_SZ, std::string("default value") + '\0'},
      {"Text", REG_SZ, std::string("C:\\Windows") + '\0'},
      {"Empty text", REG_SZ, std::string(1, '\0')},
      {"Expand", REG_EXPAND_SZ, std::string("%TEMP%\\x") + '\0'},
      {"Binary", REG_BINARY, std::string("\x00\x01\xff\x00\x7f", 5)},
      {"No bytes", REG_BINARY, std::string()},
      {"SCSI Timeout", REG_DWORD, std::string(reinterpret_cast<const char*>(&dword), 4)},
      {"List", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
      {"Big", REG_QWORD, std::string(reinterpret_cast<const char*>(&qword), 8)},
      {"Large", REG_BINARY, std::string(100000, '\xA5')},
  };
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, kSettings, k), ERROR_SUCCESS);
  for (const auto& c : cases)
    ASSERT_EQ(RegSetValueEx(k, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                            static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS)
        << c.name;
  // Read back through a fresh handle.
  Key r;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, &r), ERROR_SUCCESS);
  for (const auto& c : cases) {
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(Query(r, c.name, type, data), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(data, c.bytes) << c.name;
  }
  // A DWORD is stored in the byte order of the machine, so it can be read straight into a variable
  // of that type.
  DWORD value = 0, size = sizeof value, type = 0;
  ASSERT_EQ(RegQueryValueEx(r, "SCSI Timeout", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, dword);
}

TEST_F(RegistryTest, StringValuesAreKeptTerminated) {
  // Text without its NUL gets one, so "abc" becomes 4 bytes and an empty text 1. A list must end
  // in two: "a\0b" grows from 3 bytes to 5, and "a\0b\0" from 4 to 5. Binary data is not touched.
  struct Case {
    DWORD type;
    std::string written, stored;
  } cases[] = {
      {REG_SZ, "abc", std::string("abc\0", 4)},
      {REG_SZ, "", std::string("\0", 1)},
      {REG_EXPAND_SZ, "%x%", std::string("%x%\0", 4)},
      {REG_MULTI_SZ, std::string("a\0b", 3), std::string("a\0b\0\0", 5)},
      {REG_MULTI_SZ, std::string("a\0b\0", 4), std::string("a\0b\0\0", 5)},
      {REG_BINARY, "abc", "abc"},
  };
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "S", k), ERROR_SUCCESS);
  for (const auto& c : cases) {
    // Each case writes over the same value "v", so type and size are replaced along with the data.
    ASSERT_EQ(RegSetValueEx(k, "v", 0, c.type, reinterpret_cast<const BYTE*>(c.written.data()),
                            static_cast<DWORD>(c.written.size())),
              ERROR_SUCCESS);
    DWORD type;
    std::string data;
    ASSERT_EQ(Query(k, "v", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, c.stored) << c.type << " " << c.written;
  }
  // A null pointer together with a size of 4 promises bytes that are not there.
  EXPECT_EQ(RegSetValueEx(k, "v", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, QueryReportsSizesAndShortBuffers) {
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Q", k), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, "Path", "C:\\abc"), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueEx(k, "Path", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 7u) << "a text's size counts its NUL";

  char buf[16];
  // Filled with a marker so that a partial copy would be seen.
  std::memset(buf, 'x', sizeof buf);
  // One byte less than the 7 needed. The call must report the full size and the type all the same,
  // so the caller can get a larger buffer and try again.
  size = 6;
  type = 0;
  EXPECT_EQ(RegQueryValueEx(k, "Path", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(buf[0], 'x') << "a short buffer is left alone";

  // Exactly enough room, which guards against an off-by-one in the size check.
  size = 7;
  EXPECT_EQ(RegQueryValueEx(k, "Path", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buf, "C:\\abc");

  EXPECT_EQ(RegQueryValueEx(k, "Path", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS) << "existence test";
  // With a buffer but no size the call cannot know how much it may write. With neither, as just
  // above, it simply tells whether the value exists.
  EXPECT_EQ(RegQueryValueEx(k, "Path", nullptr, &type, reinterpret_cast<LPBYTE>(buf), nullptr),
            ERROR_INVALID_PARAMETER);
  DWORD reserved = 0;
  // The reserved parameter must be null; a pointer to zero is refused too.
  EXPECT_EQ(RegQueryValueEx(k, "Path", &reserved, &type, nullptr, &size), ERROR_INVALID_PARAMETER);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueEx(k, "Missing", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueEx(k, nullptr, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND)
      << "no default value was set";
}

TEST_F(RegistryTest, EnumeratesKeysByNameAndValuesByFirstWrite) {
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "E", k), ERROR_SUCCESS);
  for (const char* name : {"beta", "Alpha", "gamma", "_under", "Delta"}) {
    Key sub;
    ASSERT_EQ(Create(k, name, sub), ERROR_SUCCESS);
  }
  // The order ignores case. "_under" comes first because '_' (0x5F) sorts before 'a' (0x61), as it
  // does when names are compared in lower case; compared in upper case it would come after 'G'
  // (0x47).
  EXPECT_EQ(SubKeys(k), (std::vector<std::string>{"_under", "Alpha", "beta", "Delta", "gamma"}));

  for (const char* name : {"z", "a", "M"}) ASSERT_EQ(SetDword(k, name, 1), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, "a", "rewritten"), ERROR_SUCCESS);
  // Writes to the existing value "a", since names ignore case; the list keeps the spelling of the
  // first write.
  ASSERT_EQ(SetDword(k, "A", 2), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(k), (std::vector<std::string>{"z", "a", "M"})) << "a rewrite keeps place and case";
  ASSERT_EQ(RegDeleteValue(k, "z"), ERROR_SUCCESS);
  // After a delete the name counts as new, so "z" moves from first place to last.
  ASSERT_EQ(SetDword(k, "z", 3), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(k), (std::vector<std::string>{"a", "M", "z"}));

  // Whole records from RegEnumValue, with the size rules of a query.
  char name[8];
  DWORD nameSize = sizeof name, type = 0, value = 0, size = sizeof value;
  // Index 0 is now "a", whose data is the 2 written under the name "A"; the earlier text has been
  // replaced, type included.
  ASSERT_EQ(RegEnumValue(k, 0, name, &nameSize, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "a");
  EXPECT_EQ(nameSize, 1u);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 2u);
  BYTE small[2];
  nameSize = sizeof name;
  size = sizeof small;
  EXPECT_EQ(RegEnumValue(k, 0, name, &nameSize, nullptr, &type, small, &size), ERROR_MORE_DATA);
  // Two bytes were offered and four are needed; the needed size comes back, as it does from
  // RegQueryValueEx.
  EXPECT_EQ(size, 4u);
  nameSize = sizeof name;
  // Three values have the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(RegEnumValue(k, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // A name buffer must hold the name and its NUL.
  char shortName[5];
  DWORD shortSize = sizeof shortName;
  // Index 1 is "Alpha": 5 letters and a NUL do not fit in 5 bytes, but do in the 6 of the next
  // call.
  EXPECT_EQ(RegEnumKeyEx(k, 1, shortName, &shortSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  shortSize = 6;
  char exact[6];
  EXPECT_EQ(RegEnumKeyEx(k, 1, exact, &shortSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(exact, "Alpha");
  EXPECT_EQ(shortSize, 5u);
  // RegEnumKey takes the buffer size by value and returns no length. Five subkeys end at index 4.
  EXPECT_EQ(RegEnumKey(k, 5, exact, sizeof exact), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumKey(k, 4, exact, sizeof exact), ERROR_SUCCESS);
  EXPECT_STREQ(exact, "gamma");
}

TEST_F(RegistryTest, QueryInfoCountsSubkeysAndValues) {
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "I", k), ERROR_SUCCESS);
  // Fills five counts in this order: subkeys, longest subkey name, values, longest value name,
  // largest data. Lengths of names leave out the NUL.
  auto info = [&](DWORD* counts) {
    return RegQueryInfoKey(k, nullptr, nullptr, nullptr, &counts[0], &counts[1], nullptr, &counts[2],
                           &counts[3], &counts[4], nullptr, nullptr);
  };
  DWORD c[5];
  ASSERT_EQ(info(c), ERROR_SUCCESS);
  EXPECT_EQ(std::vector<DWORD>(c, c + 5), (std::vector<DWORD>{0, 0, 0, 0, 0}));

  for (const char* name : {"ab", "abcdef", "x"}) {
    Key sub;
    ASSERT_EQ(Create(k, name, sub), ERROR_SUCCESS);
  }
  {
    Key grandChild;
    ASSERT_EQ(Create(k, "x\\a much longer grandchild name", grandChild), ERROR_SUCCESS);
  }
  // Ten characters and the NUL make the 11 bytes expected below as the largest data.
  ASSERT_EQ(SetString(k, "Name", "0123456789"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(k, "Longest name", 1), ERROR_SUCCESS);
  // The default value counts as a value too, with a name of length 0.
  ASSERT_EQ(SetDword(k, nullptr, 1), ERROR_SUCCESS);
  ASSERT_EQ(info(c), ERROR_SUCCESS);
  // 3 subkeys (grandchildren not counted), longest "abcdef"; 3 values, longest name
  // "Longest name", largest data 11 bytes.
  EXPECT_EQ(std::vector<DWORD>(c, c + 5), (std::vector<DWORD>{3, 6, 3, 12, 11}));

  FILETIME written{};
  ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, &written),
            ERROR_SUCCESS);
  // FILETIME counts steps of 100 ns from the year 1601, so the upper half of any present-day time
  // is not zero; zero would mean that the field was never filled in.
  EXPECT_NE(written.dwHighDateTime, 0u);
}

TEST_F(RegistryTest, ClassIsStoredAndReported) {
  Key k;
  char cls[] = "Settings";
  // The class belongs to D, the last key of the path; C is made on the way and gets none.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "C\\D", 0, cls, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  char buf[16];
  DWORD size = sizeof buf;
  ASSERT_EQ(RegQueryInfoKey(k, buf, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(buf, "Settings");
  EXPECT_EQ(size, 8u);
  Key parent;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "C", 0, KEY_READ, &parent), ERROR_SUCCESS);
  // The call before left 8 in size, the length without the NUL, so the full buffer size has to be
  // given again.
  size = sizeof buf;
  DWORD maxClass = 0;
  ASSERT_EQ(RegQueryInfoKey(parent, buf, &size, nullptr, nullptr, nullptr, &maxClass, nullptr, nullptr,
                            nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(buf, "") << "an intermediate key has no class";
  // The longest class among the subkeys of C, here the 8 letters of "Settings" on D. The key's own
  // class plays no part.
  EXPECT_EQ(maxClass, 8u);
}

TEST_F(RegistryTest, DeletesValues) {
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "V", k), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(k, "Left", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(k, nullptr, 2), ERROR_SUCCESS);
  // Names ignore case here too, so the value is gone when the next line asks for it in its
  // original spelling.
  EXPECT_EQ(RegDeleteValue(k, "LEFT"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(k, "Left"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValue(k, ""), ERROR_SUCCESS) << "the default value";
  EXPECT_TRUE(ValueNames(k).empty());
}

TEST_F(RegistryTest, DeleteKeyRefusesKeysWithSubkeys) {
  {
    Key k;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "P\\Child\\Leaf", k), ERROR_SUCCESS);
  }
  Key p;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "P", 0, KEY_ALL_ACCESS, &p), ERROR_SUCCESS);
  // Child still holds Leaf, so it cannot go yet. Keys have to be deleted from the leaves up, which
  // the next calls do.
  EXPECT_EQ(RegDeleteKey(p, "Child"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(p, "Child\\Leaf"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(p, "Child\\Leaf"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(p, "child"), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeys(p).empty());
  // A null subkey is an invalid argument here, while RegDeleteTree takes it to mean the contents
  // of the key itself.
  EXPECT_EQ(RegDeleteKey(p, nullptr), ERROR_INVALID_PARAMETER);
  // P is deleted while p still has it open. Closing p afterwards must still release the handle, or
  // TearDown would report a leak.
  EXPECT_EQ(RegDeleteKeyEx(HKEY_CURRENT_USER, "P", KEY_WOW64_32KEY, 0), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "P"));
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED) << "a root cannot go";
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Nothing"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
  const char* paths[] = {"T\\A\\B\\C", "T\\A\\B2", "T\\X", "Keep"};
  for (const char* path : paths) {
    Key k;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, path, k), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(k, "v", 1), ERROR_SUCCESS);
  }
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "T\\A"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "T\\A"));
  // The sibling shares the parent T and must not be caught by the delete.
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "T\\X"));

  // Re-creating a deleted key gives an empty key, not the old values.
  Key again;
  DWORD disposition = 0;
  // A and B are made again as well, as parents of the new key. The value "v" was set on the old C,
  // so an empty list shows that nothing of it was left behind.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "T\\A\\B\\C", again, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_TRUE(ValueNames(again).empty());

  // A null subkey empties the key and keeps it.
  Key t;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "T", 0, KEY_ALL_ACCESS, &t), ERROR_SUCCESS);
  // Gives T a value of its own, so that the call below has both values and subkeys to remove.
  ASSERT_EQ(SetDword(t, "own", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTree(t, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeys(t).empty());
  EXPECT_TRUE(ValueNames(t).empty());
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "T"));
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "Keep"));
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\MixedCase", k), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(k, "ValueName", 5), ERROR_SUCCESS);
  Key o;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\MIXEDCASE", 0, KEY_READ, &o), ERROR_SUCCESS);
  DWORD type;
  std::string data;
  EXPECT_EQ(Query(o, "valuename", type, data), ERROR_SUCCESS);
  Key sw;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software", 0, KEY_READ, &sw), ERROR_SUCCESS);
  // Opening the key as "MIXEDCASE" did not rename it; the spelling from its creation is reported.
  EXPECT_EQ(SubKeys(sw), std::vector<std::string>{"MixedCase"});
  EXPECT_EQ(ValueNames(o), std::vector<std::string>{"ValueName"});
}

TEST_F(RegistryTest, HandleOfADeletedKeyReportsKeyDeleted) {
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Gone\\Sub", k), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(k, "v", 1), ERROR_SUCCESS);
  // The delete succeeds although k is open; from here on k refers to a key that no longer exists.
  ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Gone"), ERROR_SUCCESS);
  // Even once a key of the same name exists again, the handle names the deleted one.
  Key other;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Gone\\Sub", other), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(other, "v", 2), ERROR_SUCCESS);

  // Reads, writes, enumeration and the creation of a subkey through k must all fail in the same
  // way, and none may fall through to the new key of the same name.
  DWORD size = 0, count = 0;
  char name[16];
  DWORD nameSize = sizeof name;
  Key sub;
  EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(SetDword(k, "v", 3), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteValue(k, "v"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumValue(k, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(Create(k, "child", sub), ERROR_KEY_DELETED);
  DWORD value = 0;
  size = sizeof value;
  EXPECT_EQ(RegQueryValueEx(other, "v", nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size),
            ERROR_SUCCESS);
  // Still 2, so the 3 written through the stale handle did not reach the new key.
  EXPECT_EQ(value, 2u);
}

TEST_F(RegistryTest, NamesAreDataNotSql) {
  // Quotes, a semicolon, wildcards of SQL's LIKE, a slash that does not split a path, and bytes
  // that are not valid UTF-8. A later check uses index 5, so the last entry has to keep its place.
  const char* names[] = {
      "Robert'); DROP TABLE keys;--",
      "quote \" and ' and `",
      "100%_like",
      "semi;colon",
      "slash/in/name",
      "\xE9t\xE9 \xFF",
  };
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Q", k), ERROR_SUCCESS);
  for (const char* name : names) {
    Key sub;
    ASSERT_EQ(Create(k, name, sub), ERROR_SUCCESS) << name;
    // The same bytes serve as key name, value name and data, which tests each of the three places
    // where they reach the database.
    ASSERT_EQ(SetString(sub, name, name), ERROR_SUCCESS) << name;
  }
  EXPECT_EQ(SubKeys(k).size(), std::size(names));
  for (const char* name : names) {
    Key sub;
    ASSERT_EQ(RegOpenKeyEx(k, name, 0, KEY_READ, &sub), ERROR_SUCCESS) << name;
    DWORD type;
    std::string data;
    ASSERT_EQ(Query(sub, name, type, data), ERROR_SUCCESS) << name;
    EXPECT_EQ(data, std::string(name) + '\0');
  }
  // A pattern character matches only itself.
  EXPECT_FALSE(Exists(k, "100%"));
  // As LIKE patterns, "100%" and "100%_lik_" would both match the stored "100%_like"; a lookup by
  // equality finds neither.
  EXPECT_FALSE(Exists(k, "100%_lik_"));
  DWORD maxName = 0;
  Key quoted;
  ASSERT_EQ(RegOpenKeyEx(k, names[5], 0, KEY_READ, &quoted), ERROR_SUCCESS);
  ASSERT_EQ(RegQueryInfoKey(quoted, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                            nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // The name has 5 bytes. Had it been converted to UTF-8, each of its three high bytes would take
  // two and the length would be 8.
  EXPECT_EQ(maxName, std::strlen(names[5])) << "lengths count bytes of 8-bit names";
}

TEST_F(RegistryTest, AccessRightsOfAHandleAreEnforced) {
  {
    Key k;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "R\\Existing", k), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(k, "v", 1), ERROR_SUCCESS);
  }
  Key ro;
  // The flag for the 64-bit view is accepted next to the rights and grants nothing by itself.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "R", 0, KEY_READ | KEY_WOW64_64KEY, &ro), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(ro, "v", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValue(ro, "v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(ro, "Existing"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTree(ro, nullptr), ERROR_ACCESS_DENIED);
  Key created, opened;
  // Creating needs a right on the parent handle that KEY_READ lacks, and the refused call must
  // leave no key behind. An existing key can still be opened this way, as shown two lines on.
  EXPECT_EQ(Create(ro, "New", created), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "R\\New"));
  EXPECT_EQ(Create(ro, "Existing", opened), ERROR_SUCCESS) << "opening through create needs no right";
  EXPECT_EQ(SubKeys(ro), std::vector<std::string>{"Existing"});

  Key wo;
  // KEY_WRITE does not include reading, so even asking for the size of a value is refused.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "R\\Existing", 0, KEY_WRITE, &wo), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(wo, "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetDword(wo, "v", 2), ERROR_SUCCESS);
  // The key wrapper's delete access: read, set value, create subkey.
  Key rw;
  // In the Windows headers this is KEY_READ (0x20019) combined with KEY_WRITE (0x20006). It lacks
  // the DELETE right (0x10000), so the delete below must not ask for it.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "R", 0, 0x2001F, &rw), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTree(rw, "Existing"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, GetValueChecksTypesAndExpands) {
  Key k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "G\\Sub", k), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(k, "D", 42), ERROR_SUCCESS);
  // One variable that is set just below and one that is never set here, to show both outcomes of
  // the expansion.
  const char expand[] = "%KM310_REG_TEST%\\x\\%UNSET_KM310_VAR%";
  ASSERT_EQ(RegSetValueEx(k, "E", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand),
            ERROR_SUCCESS);
  setenv("KM310_REG_TEST", "C:\\Temp", 1);

  DWORD value = 0, size = sizeof value, type = 0;
  EXPECT_EQ(RegGetValue(HKEY_CURRENT_USER, "G\\Sub", "D", RRF_RT_REG_DWORD, &type, &value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 42u);
  size = sizeof value;
  // A non-zero start, so that the zeroing on failure can be seen: the type does not match and 7
  // becomes 0.
  value = 7;
  EXPECT_EQ(RegGetValue(k, nullptr, "D", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, &type, &value, &size),
            ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(value, 0u);
  // Flags of 0 allow no type at all, which is an invalid argument and not a mismatch of types.
  EXPECT_EQ(RegGetValue(k, nullptr, "D", 0, &type, nullptr, &size), ERROR_INVALID_PARAMETER);
  // Expansion turns the value into REG_SZ, so asking for REG_EXPAND_SZ makes sense only together
  // with RRF_NOEXPAND, as further down.
  EXPECT_EQ(RegGetValue(k, nullptr, "E", RRF_RT_REG_EXPAND_SZ, &type, nullptr, &size),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegGetValue(HKEY_CURRENT_USER, "G\\None", "D", RRF_RT_ANY, &type, nullptr, &size),
            ERROR_FILE_NOT_FOUND);

  char text[64];
  size = sizeof text;
  // A stored REG_EXPAND_SZ satisfies a request for REG_SZ, because it is expanded first and then
  // reported as REG_SZ. The unset variable keeps its percent signs, so the result has 27
  // characters and the size is 28.
  ASSERT_EQ(RegGetValue(k, nullptr, "E", RRF_RT_REG_SZ, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(text, "C:\\Temp\\x\\%UNSET_KM310_VAR%");
  EXPECT_EQ(size, std::strlen(text) + 1);
  size = sizeof text;
  ASSERT_EQ(RegGetValue(k, nullptr, "E", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_STREQ(text, expand);
  unsetenv("KM310_REG_TEST");
}

TEST_F(RegistryTest, TheRootsFollowTheRootFolder) {
  const std::string first = km::platform::Root();
  Key held;
  // This handle stays open across the change of root, which is what the write of "w" below depends
  // on.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Here", held), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(held, "v", 1), ERROR_SUCCESS);
  EXPECT_TRUE(km::test::HostFileExists(first + "/registry.db"));
  {
    km::test::ScopedRoot other;
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Here")) << "another root, another registry";
    // A handle keeps the database it was opened in.
    ASSERT_EQ(SetDword(held, "w", 2), ERROR_SUCCESS);
    // Must be closed before TearDown like any other handle, although it belongs to the other
    // root's registry.
    Key there;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "There", there), ERROR_SUCCESS);
  }
  // Names the first root again, so that the checks below look into its registry.
  km::platform::SetRoot(first);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "There"));
  Key here;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Here", 0, KEY_READ, &here), ERROR_SUCCESS);
  // "w" was written while the other root was current, yet it arrived here, behind "v" in the order
  // of first writes.
  EXPECT_EQ(ValueNames(here), (std::vector<std::string>{"v", "w"}));
}

// Every registry holds the folders the system keeps in it, from its first use; a value changed or
// deleted stays so when the database is opened again, and a database that never had them (one
// made before they were given) gets them at its next opening.
TEST_F(RegistryTest, TheSystemsFoldersAreThereFromTheStart) {
  constexpr const char kVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  // Returns the data with its trailing NUL, so the expected strings below are built with a length
  // that includes it: "C:\Program Files" has 16 characters and is compared as 17. A type other
  // than REG_SZ is put in front, so a wrong type fails the comparison too.
  auto value = [&](const char* name) {
    Key k;
    DWORD type = 0;
    std::string data;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVersion, 0, KEY_READ, &k) != ERROR_SUCCESS ||
        Query(k, name, type, data) != ERROR_SUCCESS)
      return std::string("(none)");
    return (type == REG_SZ ? "" : "type " + std::to_string(type) + ": ") + data;
  };
  // Another root's registry used, then this one's again: its database opened anew.
  auto reopen = [] {
    const std::string here = km::platform::Root();
    {
      km::test::ScopedRoot elsewhere;
      // Uses the registry of the other root, so that this root's database is not simply carried on
      // with afterwards.
      EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    }
    km::platform::SetRoot(here);
  };
  EXPECT_EQ(value("ProgramFilesDir"), std::string("C:\\Program Files", 17));
  EXPECT_EQ(value("CommonFilesDir"), std::string("C:\\Program Files\\Common Files", 30));
  {
    // The block closes this handle before reopen, since a handle keeps its database.
    Key k;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, kVersion, k), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValue(k, "ProgramFilesDir"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(k, "CommonFilesDir", "D:\\Common"), ERROR_SUCCESS);
  }
  reopen();
  // The deleted value must not be put back: the folders are given once for a database, not at each
  // opening.
  EXPECT_EQ(value("ProgramFilesDir"), "(none)");
  EXPECT_EQ(value("CommonFilesDir"), std::string("D:\\Common", 10));

  // The database as one made before: it never had them.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((km::platform::Root() + "/registry.db").c_str(), &db), SQLITE_OK);
  // user_version is a number that SQLite keeps in the file's header for the application, and 0 is
  // what a new database has. Setting it back makes the next opening provide the folders again.
  EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  reopen();
  EXPECT_EQ(value("ProgramFilesDir"), std::string("C:\\Program Files", 17));
  // Only what is missing gets filled in: the deleted ProgramFilesDir is back with its first value,
  // while the changed CommonFilesDir is left alone.
  EXPECT_EQ(value("CommonFilesDir"), std::string("D:\\Common", 10)) << "a value there is kept";
}

TEST_F(RegistryTest, ADamagedDatabaseIsReportedNotUsed) {
  const std::string path = km::platform::Root() + "/registry.db";
  // Written before the test's first registry call, so that call meets it. An SQLite file starts
  // with a fixed text header, and these 4096 equal bytes do not have it.
  km::test::WriteHostFile(path, std::string(4096, '\x5A'));
  Key k;
  EXPECT_EQ(Create(HKEY_CURRENT_USER, "A", k), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(k.h, nullptr);
  // The damaged file must be neither replaced by a new database nor repaired in place, so its
  // contents remain for inspection.
  EXPECT_EQ(km::test::ReadHostFile(path), std::string(4096, '\x5A')) << "the file is left as it was";
}

// The registry names the libraries the driver loads: a database (or its journal) that another user
// made in the root is never opened, nor anything but a regular file.
TEST_F(RegistryTest, ADatabaseOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  const std::string database = m_root.HostPath() + "/registry.db";
  // The suffix "-wal" names SQLite's write-ahead log, whose contents are read as part of the
  // database. On its second pass the loop has only that file in place, with no registry.db.
  for (const char* suffix : {"", "-wal"}) {
    SCOPED_TRACE(std::string("registry.db") + suffix);
    const std::string file = database + suffix;
    // SQLite takes an empty file for a new database, so the refusal below comes from the owner and
    // not from the contents.
    km::test::WriteHostFile(file, "");
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    Key k;
    EXPECT_EQ(Create(HKEY_CURRENT_USER, kSettings, k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(k.h, nullptr);
    EXPECT_EQ(km::test::ReadHostFile(file), "") << "the file is left as it was";
    // Removed so that the next pass, and the create after the loop, do not meet this file.
    ASSERT_EQ(unlink(file.c_str()), 0);
  }
  Key k;
  // With the foreign files gone the same call works, so an earlier refusal is not remembered.
  EXPECT_EQ(Create(HKEY_CURRENT_USER, kSettings, k), ERROR_SUCCESS);
}

}  // namespace
