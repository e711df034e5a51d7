// PageSizeEx, the page sizes with automatic detection in one list, and TagRotationPage, the
// turned form of the selected page size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "settings_pagesize_fixture.h"
#include "settings_pagesize_turned.h"

namespace {

constexpr uint16_t kPageSizeExTagId = 0x849;
constexpr uint16_t kAutoSizeTagId = 0x57B;

using km::test::kPageSizeTagId;
using km::test::TagParam;

class PageSizeTurnTest : public km::test::PageSizeSettingTest {
 protected:
  int32_t AutoSize() { return DriverOf(m_handle)->Tags().TagAutoSize.GetLong(0); }
};

// The list is "Auto-detection" and then PageSize's list; choosing an entry switches detection
// and selects the size; a text of no entry stands for the first.
TEST_F(PageSizeTurnTest, PageSizeExJoinsDetectionAndThePageSizes) {
  km::test::PageSizeLanguage language(1031);
  Open();
  std::vector<std::string> expected = Choices(kPageSizeTagId);
  ASSERT_FALSE(expected.empty());
  expected.insert(expected.begin(), "Auto-detection");
  EXPECT_EQ(Choices(kPageSizeExTagId), expected);
  EXPECT_EQ(DefaultText(kPageSizeExTagId), "Auto-detection");

  const struct {
    const char* set;
    int32_t autoSize;
    const char* pageSize;  // null: as it was
    const char* reads;
  } cases[] = {
      {"A5 - 148 x 210 mm", 0, "A5 - 148 x 210 mm", "A5 - 148 x 210 mm"},
      {"Auto-detection", 1, nullptr, "Auto-detection"},
      {"Legal - 8.5 x 14 in", 0, "Legal - 8.5 x 14 in", "Legal - 8.5 x 14 in"},
      {"Tabloid", 1, nullptr, "Auto-detection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    const std::string before = GetText(kPageSizeTagId);
    SetText(kPageSizeExTagId, c.set);
    EXPECT_EQ(AutoSize(), c.autoSize);
    EXPECT_EQ(GetText(kPageSizeTagId), c.pageSize ? c.pageSize : before);
    EXPECT_EQ(GetText(kPageSizeExTagId), c.reads);
  }
  // A size chosen in PageSize reads as its entry once detection is off.
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, TagParam(kAutoSizeTagId), 0), 0);
  ASSERT_EQ(SetText(kPageSizeTagId, "A4 - 210 x 297 mm"), 0);
  EXPECT_EQ(GetText(kPageSizeExTagId), "A4 - 210 x 297 mm");
}

// Building the list reads PageSize's choice with PageSize's value kept: the size, an area set
// inside it and PageSize's saved values are as they were, and the panel's update switch is back.
TEST_F(PageSizeTurnTest, BuildingTheListLeavesPageSizeAndTheAreaAsTheyWere) {
  km::test::PageSizeLanguage language(1031);
  PelmoDriverC* driver = Open();
  ASSERT_EQ(SetText(kPageSizeTagId, "A5 - 148 x 210 mm"), 0);
  auto& tags = driver->Tags();
  tags.ImageWidthInch.SetRational(0, SDKRatC(4));
  tags.PageSize.SaveValue();
  const int32_t saved = tags.PageSize.GetSavedCount();
  const int32_t notify = driver->ExchangePanelNotify(1);
  tags.PageSizeEx.BuildList();
  EXPECT_EQ(driver->ExchangePanelNotify(notify), 1);
  EXPECT_EQ(GetText(kPageSizeTagId), "A5 - 148 x 210 mm");
  EXPECT_EQ(tags.ImageWidthInch.GetRational(0), SDKRatC(4));
  EXPECT_EQ(tags.PageSize.GetSavedCount(), saved);
  EXPECT_EQ(Choices(kPageSizeExTagId).front(), "Auto-detection");
  tags.PageSize.FlushValue();
}

// Where automatic detection is withheld the list holds the page sizes only, rebuilt at the next
// ask; "Auto-detection" is no name for a custom size either way.
TEST_F(PageSizeTurnTest, PageSizeExWithoutDetectionListsOnlyPageSizes) {
  km::test::PageSizeLanguage language(1031);
  PelmoDriverC* driver = Open();
  ASSERT_EQ(Choices(kPageSizeExTagId).front(), "Auto-detection");
  driver->SettingsRecord()->m_lAutoDetectRestricted = 1;
  const std::vector<std::string> sizes = Choices(kPageSizeTagId);
  EXPECT_EQ(Choices(kPageSizeExTagId), sizes);
  SetText(kPageSizeExTagId, "Tabloid");
  EXPECT_EQ(AutoSize(), 0);
  EXPECT_EQ(GetText(kPageSizeTagId), sizes.front());
  EXPECT_TRUE(PageSize(driver).IsReservedName("auto-detection"));
}

// TagRotationPage reads the selected size's turn where the scanner turns pages or the list offers
// turned sizes; a set selects the other form only while a settings-file restore has raised the
// switch, and each selection lowers it.
TEST_F(PageSizeTurnTest, TagRotationPageReadsAndSelectsTheTurnedSize) {
  km::test::PageSizeLanguage language(1031);
  PelmoDriverC* driver = Open();
  ASSERT_EQ(SetText(kPageSizeTagId, "A5 - 148 x 210 mm"), 0);
  auto& rotation = driver->Tags().TagRotationPage;
  auto& record = *driver->SettingsRecord();
  // The KM-310: neither, so the setting is withheld and reads 0.
  EXPECT_FALSE(rotation.IsAvailable());
  EXPECT_EQ(rotation.GetLong(0), 0);

  km::test::TurnSelectedPageSize(*driver);
  EXPECT_EQ(GetText(kPageSizeTagId), "A5 - 148 x 210 mm (Rotated)");
  EXPECT_EQ(rotation.GetLong(0), 1);
  EXPECT_EQ(record.m_bRotatedPageSizeSwitch, 0);
  // With the switch down a set selects nothing.
  rotation.UserSetLong(0, 0);
  EXPECT_EQ(GetText(kPageSizeTagId), "A5 - 148 x 210 mm (Rotated)");
  // Raised, it selects the twin; the selection lowers it again.
  record.m_bRotatedPageSizeSwitch = 1;
  rotation.UserSetLong(0, 0);
  EXPECT_EQ(GetText(kPageSizeTagId), "A5 - 148 x 210 mm");
  EXPECT_EQ(rotation.GetLong(0), 0);
  EXPECT_EQ(record.m_bRotatedPageSizeSwitch, 0);
  record.m_bRotatedPageSizeSwitch = 1;
  rotation.UserSetLong(0, 1);
  EXPECT_EQ(GetText(kPageSizeTagId), "A5 - 148 x 210 mm (Rotated)");

  // Neither turned sizes offered nor the unit: 0 even for the turned size.
  record.m_bRotatedSizesOffered = 0;
  record.m_lOptionUnits = 0;
  EXPECT_EQ(rotation.UserGetLong(0), 0);

  // Without the unit the read follows whether the list offers turned sizes, whatever the switch
  // the set obeys.
  const struct {
    BYTE offered, raised;
    int32_t reads;
  } cases[] = {{1, 0, 1}, {0, 1, 0}, {1, 1, 1}};
  for (const auto& c : cases) {
    record.m_bRotatedSizesOffered = c.offered;
    record.m_bRotatedPageSizeSwitch = c.raised;
    EXPECT_EQ(rotation.UserGetLong(0), c.reads) << int{c.offered} << int{c.raised};
  }
  record.m_bRotatedPageSizeSwitch = 0;
}

}  // namespace
