/*
 * Exercises CRegistryKey against a test registry: values of several types, ownership of the
 * handle, and deletion of key trees. Each test creates its keys below the current user's hive and
 * reads back what it wrote, including missing and wrongly sized values. The key objects are
 * locals, and the fixture checks afterwards that they left no handle open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "classlib/RegistryKey.h"
#include "testsupport/TempRoot.h"

namespace {

class RegistryKeyTest : public km::test::TempRootTest {
 protected:
  // The test body has finished by now, so its key objects are destroyed and a nonzero count means
  // a handle was not closed.
  void TearDown() override { EXPECT_EQ(km::platform::OpenRegistryKeyCount(), 0u); }
};

TEST_F(RegistryKeyTest, ValuesRoundTrip) {
  CRegistryKey key;
  DWORD disposition = 0;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "SOFTWARE\\Tarvex Imaging Inc.\\KM310\\General", nullptr,
                       REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

  EXPECT_EQ(key.SetDWORD(30000, "SCSI Timeout"), ERROR_SUCCESS);
  EXPECT_EQ(key.GetDWORD("SCSI Timeout", 5), 30000u);
  EXPECT_EQ(key.GetDWORD("Missing", 5), 5u);

  const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(key.SetBinary(eight, "Q", 8), ERROR_SUCCESS);
  // The bytes are read in little-endian order: 1 is the lowest byte and 8 the highest.
  EXPECT_EQ(key.GetQWORD("Q", 0, 0), 0x0807060504030201ull);
  // The default comes as two halves, low one first: 1 and 2 give 0x0000000200000001.
  EXPECT_EQ(key.GetQWORD("Missing", 1, 2), 0x0000000200000001ull);
  // A present 4-byte value is read whatever its type; a longer one is not a double word.
  EXPECT_EQ(key.SetBinary(eight, "Four", 4), ERROR_SUCCESS);
  EXPECT_EQ(key.GetDWORD("Four", 0), 0x04030201u);
  // Q holds 8 bytes, so the double word read falls back to its default of 9.
  EXPECT_EQ(key.GetDWORD("Q", 9), 9u);

  BYTE block[16] = {};
  BYTE sixteen[16];
  for (int i = 0; i < 16; ++i) sixteen[i] = static_cast<BYTE>(0xA0 + i);
  EXPECT_EQ(key.SetBinary(sixteen, "Block", 16), ERROR_SUCCESS);
  EXPECT_EQ(key.QueryBlock16(block, "Block"), ERROR_SUCCESS);
  EXPECT_EQ(std::memcmp(block, sixteen, 16), 0);

  EXPECT_EQ(key.SetString("Letter", "PageSize"), ERROR_SUCCESS);
  char text[32];
  ASSERT_NE(key.GetString("PageSize", text, sizeof text), nullptr);
  EXPECT_STREQ(text, "Letter");
  char small[4];
  // "Letter" needs 7 bytes with its terminator; a buffer of 4 gives null and not a shortened text.
  EXPECT_EQ(key.GetString("PageSize", small, sizeof small), nullptr);
  EXPECT_EQ(key.GetString("Missing", text, sizeof text), nullptr);

  EXPECT_EQ(key.SetString("", "Empty"), ERROR_SUCCESS);
  BYTE raw[4] = {9, 9, 9, 9};
  DWORD size = sizeof raw;
  EXPECT_EQ(key.QueryBinary(raw, "Empty", &size), ERROR_SUCCESS);
  // An empty string is stored with its terminator, so one byte comes back and replaces the first 9
  // with 0.
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(raw[0], 0);

  EXPECT_EQ(key.DeleteValue("PageSize"), ERROR_SUCCESS);
  EXPECT_EQ(key.GetString("PageSize", text, sizeof text), nullptr);

  // The three-text setter writes nothing, neither a value nor a subkey.
  EXPECT_EQ(key.SetValue("Legal", "PageSize", "Sub"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(key.GetString("PageSize", text, sizeof text), nullptr);
  CRegistryKey sub;
  EXPECT_NE(sub.Open(key, "Sub"), ERROR_SUCCESS);
}

TEST_F(RegistryKeyTest, OpenFailureKeepsTheHeldKey) {
  CRegistryKey key;
  ASSERT_EQ(key.CreateCurrentUser("SOFTWARE\\A"), ERROR_SUCCESS);
  // Kept to show that a failed Open neither closes nor replaces the key already held.
  HKEY held = key;
  EXPECT_NE(key.Open(HKEY_CURRENT_USER, "SOFTWARE\\Missing"), ERROR_SUCCESS);
  EXPECT_EQ(key.GetKey(), held);
  EXPECT_EQ(key.SetDWORD(1, "Still"), ERROR_SUCCESS);

  CRegistryKey other;
  ASSERT_EQ(other.Open(HKEY_CURRENT_USER, "SOFTWARE\\A", KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(other.GetDWORD("Still", 0), 1u);
  // The key was opened with KEY_READ, so reading works and writing is denied.
  EXPECT_EQ(other.SetDWORD(2, "ReadOnly"), ERROR_ACCESS_DENIED);

  // Detach hands the handle over without closing it; from Attach on, taker is the one that must
  // close it.
  HKEY detached = other.Detach();
  EXPECT_EQ(other.GetKey(), nullptr);
  CRegistryKey taker;
  taker.Attach(detached);
  EXPECT_EQ(taker.Close(), ERROR_SUCCESS);
  // Closing an object that no longer holds a key also reports success.
  EXPECT_EQ(taker.Close(), ERROR_SUCCESS);
}

TEST_F(RegistryKeyTest, RecurseDeleteKeyRemovesNestedSubkeys) {
  CRegistryKey root;
  ASSERT_EQ(root.CreateCurrentUser("SOFTWARE\\Tarvex Imaging Inc."), ERROR_SUCCESS);
  for (const char* path :
       {"KM310\\General\\Deep\\Deeper", "KM310\\PageSize\\A4", "KM310\\UserPreference"}) {
    CRegistryKey k;
    ASSERT_EQ(k.Create(root, path), ERROR_SUCCESS) << path;
    EXPECT_EQ(k.SetDWORD(1, "v"), ERROR_SUCCESS);
  }
  // The arguments are subkey, value and value name. This sibling key must survive the deletion of
  // KM310.
  EXPECT_EQ(root.SetKeyValue("Other", "kept", "name"), ERROR_SUCCESS);

  EXPECT_EQ(root.RecurseDeleteKey("KM310"), ERROR_SUCCESS);
  CRegistryKey probe;
  EXPECT_EQ(probe.Open(root, "KM310"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(probe.Open(root, "Other"), ERROR_SUCCESS);
  char text[8];
  EXPECT_STREQ(probe.GetString("name", text, sizeof text), "kept");
  // The tree is already gone, so a second deletion reports a missing key.
  EXPECT_EQ(root.RecurseDeleteKey("KM310"), ERROR_FILE_NOT_FOUND);

  // DeleteSubKey refuses a key with subkeys; the static SetKeyValue writes below any parent.
  EXPECT_EQ(CRegistryKey::SetKeyValue(root, "Two\\Levels", "x"), ERROR_SUCCESS);
  // "Two" still contains "Levels", so the plain deletion fails and the recursive one has to remove
  // it.
  EXPECT_NE(root.DeleteSubKey("Two"), ERROR_SUCCESS);
  EXPECT_EQ(root.RecurseDeleteKey("Two"), ERROR_SUCCESS);
}

}  // namespace
