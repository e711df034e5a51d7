// The page's computed dimensions (PageWidthInch, PageWidth, ImageWidthPlusMargin and their
// length twins) and the Legal and turned page-size switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/core/DriverPrivateData.h"
#include "kit/tags/SDKReadMemoC.h"
#include "settings_pagesize_fixture.h"
#include "settings_pagesize_turned.h"

namespace {

constexpr uint16_t kPageDimensionsLegal = 0x874;
constexpr uint16_t kPageDimensionsRotated = 0x875;

using km::test::Addr;
using km::test::kPageSizeTagId;
using km::test::TagParam;

class PageDimensionsTest : public km::test::PageSizeSettingTest {
 protected:
  int32_t HostLong(uint16_t tag) {
    int32_t value = -1;
    EXPECT_EQ(ZonMain(m_handle, ZON_TAG_GET_LONG, TagParam(tag), Addr(&value)), 0);
    return value;
  }
};

// The selected page size's dimensions, in inches on the 1/12000-inch grid and in whole pixels;
// the scanner's largest area while automatic size is on. A set is never read back.
TEST_F(PageDimensionsTest, PageDimensionsFollowThePageSizeOrTheScanner) {
  km::test::PageSizeLanguage language(1031);
  PelmoDriverC* driver = OpenAt(300);
  PelmoTagSetC& tags = driver->Tags();
  const struct {
    const char* size;
    SDKRatC width, length;
    int32_t widthPixels, lengthPixels;
  } cases[] = {
      {"Letter - 8.5 x 11 in", SDKRatC(17, 2), SDKRatC(11), 2550, 3300},
      {"A4 - 210 x 297 mm", SDKRatC(24803, 3000), SDKRatC(17539, 1500), 2480, 3507},  // 2480.3 x 3507.8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_EQ(SetText(kPageSizeTagId, c.size), 0);
    EXPECT_EQ(tags.PageWidthInch.GetRational(0), c.width);
    EXPECT_EQ(tags.PageLengthInch.GetRational(0), c.length);
    EXPECT_EQ(tags.PageWidth.GetLong(0), c.widthPixels);
    EXPECT_EQ(tags.PageLength.GetLong(0), c.lengthPixels);
  }
  tags.PageWidth = 7;
  tags.PageLengthInch = SDKRatC(3);
  EXPECT_EQ(tags.PageWidth.GetLong(0), 2480);
  EXPECT_EQ(tags.PageLengthInch.GetRational(0), SDKRatC(17539, 1500));

  tags.TagAutoSize = 1;
  EXPECT_EQ(tags.PageWidthInch.GetRational(0), driver->m_MaxWidth);
  EXPECT_EQ(tags.PageLengthInch.GetRational(0), driver->m_MaxLength);
  EXPECT_EQ(tags.PageLength.GetLong(0), (driver->m_MaxLength * SDKRatC(300)).ToLong());
}

// The image size with the margin in pixels: itself while the margin is off.
TEST_F(PageDimensionsTest, ImageSizesPlusTheMarginInPixels) {
  PelmoDriverC* driver = OpenAt(300);
  PelmoTagSetC& tags = driver->Tags();
  const int32_t width = tags.ImageWidth.GetLong(0);
  const int32_t length = tags.ImageLength.GetLong(0);
  EXPECT_EQ(tags.ImageWidthPlusMargin.GetLong(0), width);
  driver->SettingsRecord()->m_Margin.bEnabled = 1;
  tags.Margin = 1;
  for (int32_t mm : {10, -10}) {
    SCOPED_TRACE(mm);
    tags.Marginmm = mm;
    EXPECT_EQ(tags.ImageWidthPlusMargin.GetLong(0), width + mm / 10 * 118);
    EXPECT_EQ(tags.ImageLengthPlusMargin.GetLong(0), length + mm / 10 * 118);
  }
}

// PageSizeLegal reads 1 for Legal upright or turned; 1 selects Legal, 0 the default page size.
TEST_F(PageDimensionsTest, LegalSwitchReadsAndSelectsLegal) {
  km::test::PageSizeLanguage language(1031);
  PelmoDriverC* driver = Open();
  Choices(kPageSizeTagId);
  const char turnedLegal[] = "Legal (Rotated) - 14 x 8.5 in";
  ASSERT_EQ(PageSize(driver).WriteEntry(turnedLegal, nullptr, SDKPackRatio16(14, 1), SDKPackRatio16(17, 2), {1, 1, 0}, -1),
            0);
  const std::string def = DefaultText(kPageSizeTagId);
  const struct {
    const char* size;
    int32_t legal;
  } cases[] = {{"Legal - 8.5 x 14 in", 1}, {turnedLegal, 1}, {"A5 - 148 x 210 mm", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_EQ(SetText(kPageSizeTagId, c.size), 0);
    EXPECT_EQ(HostLong(kPageDimensionsLegal), c.legal);
  }
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, TagParam(kPageDimensionsLegal), 1), 0);
  EXPECT_EQ(GetText(kPageSizeTagId), "Legal - 8.5 x 14 in");
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, TagParam(kPageDimensionsLegal), 0), 0);
  EXPECT_EQ(GetText(kPageSizeTagId), def);
}

// PageSizeRotated: withheld and 0 without the page-turning unit; with it, the selected size's
// turn, and a set selects the other form.
TEST_F(PageDimensionsTest, RotatedSwitchNeedsThePageTurner) {
  km::test::PageSizeLanguage language(1031);
  PelmoDriverC* driver = Open();
  ASSERT_EQ(SetText(kPageSizeTagId, "A6 - 105 x 148 mm"), 0);
  EXPECT_FALSE(driver->Tags().PageSizeRotated.IsAvailable());
  EXPECT_EQ(HostLong(kPageDimensionsRotated), 0);
  km::test::TurnSelectedPageSize(*driver);
  ASSERT_EQ(GetText(kPageSizeTagId), "A6 - 105 x 148 mm (Rotated)");
  EXPECT_EQ(HostLong(kPageDimensionsRotated), 1);
  // The turned size reads as turned where the model offers turned sizes or the scanner has the
  // unit (the setting itself is offered with the unit alone).
  DriverPrivateData& record = *driver->SettingsRecord();
  const int32_t units = record.m_lOptionUnits;
  const struct {
    BYTE offered;
    bool unit;
    int32_t reads;
  } cases[] = {{1, true, 1}, {1, false, 1}, {0, true, 1}, {0, false, 0}};
  for (const auto& c : cases) {
    record.m_bRotatedSizesOffered = c.offered;
    record.m_lOptionUnits = c.unit ? units : 0;
    SDKReadMemoC::StateChanged();
    EXPECT_EQ(driver->Tags().PageSizeRotated.UserGetLong(0), c.reads) << int{c.offered} << c.unit;
  }
  record.m_bRotatedSizesOffered = 1;
  record.m_lOptionUnits = units;
  SDKReadMemoC::StateChanged();
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, TagParam(kPageDimensionsRotated), 0), 0);
  EXPECT_EQ(GetText(kPageSizeTagId), "A6 - 105 x 148 mm");
  EXPECT_EQ(HostLong(kPageDimensionsRotated), 0);
  driver->SettingsRecord()->m_lOptionUnits = 0;
  SDKReadMemoC::StateChanged();
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, TagParam(kPageDimensionsRotated), 1), 0);
  EXPECT_EQ(GetText(kPageSizeTagId), "A6 - 105 x 148 mm") << "withheld: the set is dropped";
}

}  // namespace
