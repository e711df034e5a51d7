// The page-size store in the registry: user sizes appended after the standard ones, the order
// the list is read in, deleting with renumbering and reselection, names that cannot be keys,
// twin links, and resetting the whole store. (The stand-in registry refuses names longer than
// 255 characters, so the list never meets one.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "settings_pagesize_fixture.h"

namespace {

using km::test::PageSizeLanguage;
using km::test::PageSizeSettingTest;

class PageSizeStoreTest : public PageSizeSettingTest {
 protected:
  void SetUp() override {
    PageSizeSettingTest::SetUp();
    driver = Open();
    store = &PageSize(driver);
    ASSERT_EQ(CountPageSizeEntries(store->GetKeyPath()), 11);
  }
  // A user's size, appended.
  LONG AddCustom(const char* name, uint32_t width = 0x00010004, uint32_t length = 0x00010006) {
    return store->WriteEntry(name, nullptr, width, length, PageSizeEntryInfo{1, 1, 0}, -1);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < store->GetCount(); ++i) names.emplace_back(store->GetChoiceText(i, 0));
    return names;
  }
  // A value written straight into an entry, as another program might leave it.
  void WriteRaw(const std::string& entry, const char* value, DWORD type, const void* data, DWORD cb) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (store->GetKeyPath() + "\\" + entry).c_str(), 0, nullptr, 0,
                             KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, value, 0, type, static_cast<const BYTE*>(data), cb);
    RegCloseKey(key);
  }

  PageSizeLanguage language{1031};
  PelmoDriverC* driver = nullptr;
  PageSizeC* store = nullptr;
};

TEST_F(PageSizeStoreTest, UserSizesFollowTheStandardSizesInTheOrderAdded) {
  ASSERT_EQ(AddCustom("Cheque"), ERROR_SUCCESS);
  ASSERT_EQ(AddCustom("Receipt"), ERROR_SUCCESS);
  EXPECT_EQ(EntryValue(driver, "Cheque", "Index"), 11);
  EXPECT_EQ(EntryValue(driver, "Receipt", "Index"), 12);
  EXPECT_EQ(EntryValue(driver, "Cheque", "Custom"), 1);
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 13u);
  EXPECT_EQ(names[10], "Scanner's Maximum");
  EXPECT_EQ(names[11], "Cheque");
  EXPECT_EQ(names[12], "Receipt");
  EXPECT_TRUE(store->IsCustom(11));
  EXPECT_FALSE(store->IsCustom(10));
  // A user's size written at a low index still sorts after every standard size.
  ASSERT_EQ(store->WriteEntry("Early", nullptr, 0x00010004, 0x00010006, PageSizeEntryInfo{1, 1, 0}, 0),
            ERROR_SUCCESS);
  EXPECT_EQ(Names()[11], "Early");
  EXPECT_EQ(Names()[0], "Legal - 8.5 x 14 in");
}

TEST_F(PageSizeStoreTest, AnEntryWithoutIndexLeavesTheRegistrysOrder) {
  const uint32_t size = 0x00010005;
  WriteRaw("Aaa no index", "Width", REG_DWORD, &size, sizeof(size));
  WriteRaw("Aaa no index", "Length", REG_DWORD, &size, sizeof(size));
  ASSERT_TRUE(store->LoadList());
  std::vector<std::string> names = Names();
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);  // the stand-in registry enumerates by name
  EXPECT_EQ(names.size(), 12u);
}

TEST_F(PageSizeStoreTest, AnEntryWithoutASizeIsNotListed) {
  const uint32_t zero = 0, size = 0x00010005;
  WriteRaw("No length", "Width", REG_DWORD, &size, sizeof(size));
  WriteRaw("No length", "Length", REG_DWORD, &zero, sizeof(zero));
  WriteRaw("No length", "Index", REG_DWORD, &size, sizeof(size));
  ASSERT_EQ(AddCustom("Zz after it"), ERROR_SUCCESS);
  const std::vector<std::string> names = Names();
  EXPECT_EQ(names.size(), 12u);
  EXPECT_EQ(names.back(), "Zz after it");
}

TEST_F(PageSizeStoreTest, DeletingRenumbersAndReselectsTheEntryInItsPlace) {
  ASSERT_EQ(AddCustom("Cheque"), ERROR_SUCCESS);  // 12 entries
  ASSERT_EQ(SetText(km::test::kPageSizeTagId, "A5 - 148 x 210 mm"), 0);
  ASSERT_EQ(EntryValue(driver, "A5 - 148 x 210 mm", "Index"), 3);
  ASSERT_EQ(store->DeleteEntry("A5 - 148 x 210 mm"), ERROR_SUCCESS);
  EXPECT_EQ(EntryValue(driver, "A5 - 148 x 210 mm", "Index"), -1);
  std::vector<int64_t> indexes;
  for (const std::string& name : Names()) indexes.push_back(EntryValue(driver, name, "Index"));
  EXPECT_EQ(indexes, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(GetText(km::test::kPageSizeTagId), "A5 (Rotated) - 210 x 148 mm");

  // The selected last entry gives way to the new last entry.
  ASSERT_EQ(SetText(km::test::kPageSizeTagId, "Cheque"), 0);
  ASSERT_EQ(store->DeleteEntry("Cheque"), ERROR_SUCCESS);
  EXPECT_EQ(GetText(km::test::kPageSizeTagId), "Scanner's Maximum");

  // A size that is not selected leaves the selection alone; a missing one is the registry's error.
  ASSERT_EQ(store->DeleteEntry("Legal - 8.5 x 14 in"), ERROR_SUCCESS);
  EXPECT_EQ(GetText(km::test::kPageSizeTagId), "Scanner's Maximum");
  EXPECT_NE(store->DeleteEntry("Legal - 8.5 x 14 in"), ERROR_SUCCESS);
}

TEST_F(PageSizeStoreTest, NamesThatCannotBeKeysAreRefused) {
  for (const char* name : {"", "Sub\\Key", "..\\UserPreference\\x"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AddCustom(name), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(store->DeleteEntry(name), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(store->SetVsPageSize(name, "x"), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(store->ReadEntryInfo(name, nullptr, nullptr, 0));
  }
  EXPECT_EQ(AddCustom(nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CountPageSizeEntries(store->GetKeyPath()), 11);
}

TEST_F(PageSizeStoreTest, APairLinksEachSizeToItsTurnedTwinAndDeletingOneDropsTheLink) {
  ASSERT_EQ(store->AddEntryPair("Slip", 0x00010004, 0x00010006, PageSizeEntryInfo{1, 1, 0}), ERROR_SUCCESS);
  char twin[8] = "junk";
  int32_t index = 0;
  ASSERT_TRUE(store->ReadEntryInfo("Slip", &index, twin, sizeof(twin)));
  EXPECT_EQ(index, 11);
  EXPECT_STREQ(twin, "");  // a twin name longer than the buffer reads as none
  ASSERT_TRUE(store->ReadEntryInfo("Slip (Rotated)", &index, nullptr, 0));
  EXPECT_EQ(index, 12);
  EXPECT_EQ(EntryValue(driver, "Slip (Rotated)", "Width"), 0x00010006);
  EXPECT_EQ(EntryValue(driver, "Slip (Rotated)", "Rotation"), 1);
  // The turned entry stays out of this model's list.
  EXPECT_EQ(store->FindItem("Slip (Rotated)"), -1);
  EXPECT_STREQ(store->GetVsPageSize("Slip"), "Slip (Rotated)");

  ASSERT_EQ(store->DeleteEntry("Slip"), ERROR_SUCCESS);
  char left[64] = "junk";
  ASSERT_TRUE(store->ReadEntryInfo("Slip (Rotated)", &index, left, sizeof(left)));
  EXPECT_STREQ(left, "");
  EXPECT_EQ(index, 11);
}

TEST_F(PageSizeStoreTest, ResettingDeletesTheStoreAndTheNextListWritesTheStandardSizesAgain) {
  ASSERT_EQ(AddCustom("Cheque"), ERROR_SUCCESS);
  ASSERT_EQ(SetText(km::test::kPageSizeTagId, "Cheque"), 0);
  ASSERT_EQ(store->ResetAll(), ERROR_SUCCESS);
  EXPECT_EQ(EntryValue(driver, "Cheque", "Index"), -1);
  EXPECT_EQ(GetText(km::test::kPageSizeTagId), "A4 - 210 x 297 mm");
  EXPECT_EQ(CountPageSizeEntries(store->GetKeyPath()), 11);
  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, store->GetKeyPath() + "\\Missing"), ERROR_FILE_NOT_FOUND);
}

TEST_F(PageSizeStoreTest, TheListLimitIsTheOptionKeptFromItsFirstRead) {
  EXPECT_EQ(store->GetMaxCount(), 100);
}

}  // namespace
