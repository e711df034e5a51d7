// The PageSize and DefaultPageSize settings through ZonMain: the model's page-size list as the
// first use writes it to the registry, the size selected by default per language, the selected
// size as the page flow reads it, and the scan area a selection sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings_pagesize_fixture.h"
#include "settings_pagesize_turned.h"

namespace {

using km::test::Addr;
using km::test::kDefaultPageSizeTagId;
using km::test::kPageSizeTagId;
using km::test::PageSizeLanguage;
using km::test::PageSizeSettingTest;
using km::test::TagParam;

const std::vector<std::string> kModelPageSizes = {
    "Legal - 8.5 x 14 in",
    "Letter - 8.5 x 11 in",
    "A4 - 210 x 297 mm",
    "A5 - 148 x 210 mm",
    "A5 (Rotated) - 210 x 148 mm",
    "A6 - 105 x 148 mm",
    "A6 (Rotated) - 148 x 105 mm",
    "B5 (JIS) - 182 x 257 mm",
    "B6 (JIS) - 128 x 182 mm",
    "B6 (JIS) (Rotated) - 182 x 128 mm",
    "Scanner's Maximum",
};

TEST_F(PageSizeSettingTest, FirstUseWritesTheModelsSizesAndOffersThem) {
  PelmoDriverC* driver = Open();
  EXPECT_EQ(Choices(kPageSizeTagId), kModelPageSizes);

  const uint32_t units[] = {1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1};
  for (size_t i = 0; i < kModelPageSizes.size(); ++i) {
    SCOPED_TRACE(kModelPageSizes[i]);
    EXPECT_EQ(EntryValue(driver, kModelPageSizes[i], "Index"), static_cast<int64_t>(i));
    EXPECT_EQ(EntryValue(driver, kModelPageSizes[i], "Units"), units[i]);
    EXPECT_EQ(EntryValue(driver, kModelPageSizes[i], "Custom"), 0);
    EXPECT_EQ(EntryValue(driver, kModelPageSizes[i], "Rotation"), 0);
    EXPECT_EQ(EntryValue(driver, kModelPageSizes[i], "VsPageSize"), -1);
  }
  EXPECT_EQ(EntryValue(driver, "Letter - 8.5 x 11 in", "Width"), 0x00020011);   // 17/2 in
  EXPECT_EQ(EntryValue(driver, "Letter - 8.5 x 11 in", "Length"), 0x0001000B);  // 11 in
  EXPECT_EQ(EntryValue(driver, "A4 - 210 x 297 mm", "Width"), 0x007F041A);      // 1050/127 in
  // 5104 pixels at the highest X resolution (600 dpi): 638/75 in, within the model's widest 21.61 cm.
  EXPECT_EQ(EntryValue(driver, "Scanner's Maximum", "Width"), 0x004B027E);
  EXPECT_EQ(EntryValue(driver, "Scanner's Maximum", "Length"), 0x0001000E);     // 14 in
}

struct PageSizeLanguageCase {
  int32_t language;
  const char* selected;
  int32_t width, length;  // packed inches
};

class PageSizeDefaultTest : public PageSizeSettingTest, public testing::WithParamInterface<PageSizeLanguageCase> {};

TEST_P(PageSizeDefaultTest, TheDefaultFollowsTheLanguageAndIsTheSelectedSize) {
  const PageSizeLanguageCase& c = GetParam();
  PageSizeLanguage language(c.language);
  PelmoDriverC* driver = Open();
  EXPECT_EQ(GetText(kDefaultPageSizeTagId), c.selected);
  EXPECT_EQ(DefaultText(kPageSizeTagId), c.selected);
  EXPECT_EQ(GetText(kPageSizeTagId), c.selected);
  int32_t width = 0, length = 0;
  driver->SelectedPageSize(width, length);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Languages, PageSizeDefaultTest,
                         testing::Values(PageSizeLanguageCase{1033, "Letter - 8.5 x 11 in", 0x00020011, 0x0001000B},
                                         PageSizeLanguageCase{4105, "Letter - 8.5 x 11 in", 0x00020011, 0x0001000B},
                                         PageSizeLanguageCase{1031, "A4 - 210 x 297 mm", 0x007F041A, 0x007F05CD}));

TEST_F(PageSizeSettingTest, TwainTakesTheLanguagesSizeAndOtherHostsTheDefaultPageSize) {
  PageSizeLanguage language(1033);
  PelmoDriverC* driver = Open();
  ASSERT_EQ(SetText(kDefaultPageSizeTagId, "Legal - 8.5 x 14 in"), 0);
  EXPECT_EQ(DefaultText(kPageSizeTagId), "Legal - 8.5 x 14 in");
  driver->pM->m_bTwainMode = 1;
  EXPECT_EQ(DefaultText(kPageSizeTagId), "Letter - 8.5 x 11 in");
  driver->pM->m_bTwainMode = 0;
  // A default that no entry matches makes the first entry the default.
  ASSERT_EQ(SetText(kDefaultPageSizeTagId, "Tabloid"), 0);
  EXPECT_EQ(DefaultText(kPageSizeTagId), "Legal - 8.5 x 14 in");
}

TEST_F(PageSizeSettingTest, AHostThatAsksForTheBusinessCardFindsItFirst) {
  HostProfile({{"PageSizeFlags", "1"}});
  PelmoDriverC* driver = Open();
  std::vector<std::string> names = Choices(kPageSizeTagId);
  ASSERT_EQ(names.size(), kModelPageSizes.size() + 1);
  EXPECT_EQ(names.front(), "Business Card - 51 x 89 mm");
  EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), kModelPageSizes);
  ASSERT_EQ(SetText(kPageSizeTagId, "Business Card - 51 x 89 mm"), 0);
  int32_t width = 0, length = 0;
  driver->SelectedPageSize(width, length);
  EXPECT_EQ(width, 0x00FE01FE);  // 510/254 in
  EXPECT_EQ(length, 0x00FE037A);
  // Not written to the registry: it is the host's, not the user's.
  EXPECT_EQ(EntryValue(driver, "Business Card - 51 x 89 mm", "Index"), -1);
}

TEST_F(PageSizeSettingTest, SelectingASizeSetsTheAreaOfEveryWindow) {
  PageSizeLanguage language(1031);
  PelmoDriverC* driver = Open();
  ASSERT_EQ(SetText(kPageSizeTagId, "Legal - 8.5 x 14 in"), 0);
  EXPECT_EQ(GetText(kPageSizeTagId), "Legal - 8.5 x 14 in");
  int32_t width = 0, length = 0;
  driver->SelectedPageSize(width, length);
  EXPECT_EQ(width, 0x00020011);
  EXPECT_EQ(length, 0x0001000E);
  SDKTagBaseC& imageWidth = driver->Tags().Member(TagMember::ImageWidthInch);
  SDKTagBaseC& imageLength = driver->Tags().Member(TagMember::ImageLengthInch);
  for (int32_t window : {0, 1, 2, -1, -2}) {
    SCOPED_TRACE(window);
    driver->SelectWindowValue(window);
    EXPECT_EQ(imageWidth.UserGetRational(0), SDKRatC(17, 2));
    EXPECT_EQ(imageLength.UserGetRational(0), SDKRatC(14));
  }
  driver->SelectWindowValue(0);
  // A text outside the list reads as the list's default.
  ASSERT_EQ(SetText(kPageSizeTagId, "Tabloid"), 0);
  EXPECT_EQ(GetText(kPageSizeTagId), "A4 - 210 x 297 mm");
}

// Each selection widens the driver's pixel maxima from the nominal ones, never from the last
// selection's, at the resolution in effect. Upright, no size at the model's resolutions (600 dpi
// at most) passes the nominal maxima; a turned page (the turned twin of a size selected, on a
// scanner that turns pages) widens each axis from the other's nominal maximum, and a turned
// length beyond the nominal width keeps its own.
TEST_F(PageSizeSettingTest, TheMaximaWidenFromTheNominalOnesForEachSelection) {
  PageSizeLanguage language(1031);
  PelmoDriverC* driver = Open();
  const int32_t nominalWidth = driver->m_lMaxWidthPixels;
  const int32_t nominalLength = driver->m_lMaxLengthPixels;
  const SDKRatC nominalWidthInches = driver->m_MaxWidth;
  const SDKRatC nominalLengthInches = driver->m_MaxLength;
  ASSERT_EQ(nominalWidth, 5104);
  ASSERT_EQ(nominalLength, 8400);
  // A custom size wider than the scanner; its turned twin is 8 in wide and 12 in long.
  const char strip[] = "Strip - 12 x 8 in";
  Choices(kPageSizeTagId);
  ASSERT_EQ(PageSize(driver).AddEntryPair(strip, SDKPackRatio16(12, 1), SDKPackRatio16(8, 1), {1, 1, 0}), 0);
  struct Case {
    int32_t resolution;
    int32_t rotated;
    const char* size;
    int32_t width, length;  // pixels
  };
  const Case cases[] = {
      {600, 0, "Legal - 8.5 x 14 in", nominalWidth, nominalLength},   // 5100 x 8400
      {600, 1, "Letter - 8.5 x 11 in", nominalLength, nominalWidth},  // 5104 x 5100, turned
      {600, 0, "A6 - 105 x 148 mm", nominalWidth, nominalLength},     // not from the last
      {600, 1, "A6 - 105 x 148 mm", nominalLength, nominalWidth},     // 3496 x 2480, turned
      {600, 1, strip, nominalLength, 7200},                           // 4800 x 7200, turned
      {600, 0, "Scanner's Maximum", nominalWidth, nominalLength},     // 638/75 x 14 in
      {200, 1, "Legal - 8.5 x 14 in", nominalLength, nominalWidth},   // 1701 x 1700, turned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + (c.rotated ? " turned at " : " at ") + std::to_string(c.resolution));
    driver->Tags().Member(TagMember::XResolution).SetRational(0, SDKRatC(c.resolution));
    ASSERT_EQ(driver->Tags().Member(TagMember::YResolution).GetRational(0), SDKRatC(c.resolution));
    ASSERT_EQ(SetText(kPageSizeTagId, "A5 - 148 x 210 mm"), 0);  // a selection to change from
    ASSERT_EQ(SetText(kPageSizeTagId, c.size), 0);
    if (c.rotated) km::test::TurnSelectedPageSize(*driver);
    ASSERT_EQ(driver->Tags().TagRotationPage.GetLong(0), c.rotated);
    EXPECT_EQ(driver->m_lMaxWidthPixels, c.width);
    EXPECT_EQ(driver->m_lMaxLengthPixels, c.length);
    // The model's table knows no size to scale by: the nominal inches, turned with the page.
    EXPECT_EQ(driver->m_MaxWidth, c.rotated ? nominalLengthInches : nominalWidthInches);
    EXPECT_EQ(driver->m_MaxLength, c.rotated ? nominalWidthInches : nominalLengthInches);
  }
}

TEST_F(PageSizeSettingTest, AQuarterTurnedDataOrientationTurnsTheArea) {
  PageSizeLanguage language(1031);
  PelmoDriverC* driver = Open();
  SDKTagBaseC& imageWidth = driver->Tags().Member(TagMember::ImageWidthInch);
  SDKTagBaseC& imageLength = driver->Tags().Member(TagMember::ImageLengthInch);
  const struct {
    int32_t orientation;
    const char* size;
    SDKRatC width, length;
  } cases[] = {
      {1, "Legal - 8.5 x 14 in", SDKRatC(17, 2), SDKRatC(14)},
      {2, "Letter - 8.5 x 11 in", SDKRatC(11), SDKRatC(17, 2)},
      {3, "Legal - 8.5 x 14 in", SDKRatC(17, 2), SDKRatC(14)},
      {4, "Letter - 8.5 x 11 in", SDKRatC(11), SDKRatC(17, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    driver->Tags().Member(TagMember::DataOrientation).SetLong(0, c.orientation);
    ASSERT_EQ(SetText(kPageSizeTagId, c.size), 0);
    EXPECT_EQ(imageWidth.UserGetRational(0), c.width);
    EXPECT_EQ(imageLength.UserGetRational(0), c.length);
  }
}

TEST_F(PageSizeSettingTest, AMetricSizeIsSetOnTheTwelveThousandthInchGrid) {
  PageSizeLanguage language(1033);
  PelmoDriverC* driver = Open();
  ASSERT_EQ(SetText(kPageSizeTagId, "A4 - 210 x 297 mm"), 0);
  const SDKRatC exact(1050, 127);
  const SDKRatC width = driver->Tags().Member(TagMember::ImageWidthInch).UserGetRational(0);
  EXPECT_LE(width, exact);
  EXPECT_LT(exact - width, SDKRatC(1, 12000));
  EXPECT_LE(width.GetDenominator(), 12000);
}

TEST_F(PageSizeSettingTest, AChangedSizeClearsTheSelectedPresetAndIsRestoredLikeAnother) {
  PageSizeLanguage language(1031);
  PelmoDriverC* driver = Open();
  UserPreferenceC& presets = driver->Tags().UserPreference;
  presets.InitPresetKey();
  auto selectPreset = [&presets] {
    presets.SetApplyOnSelect(false);  // a name only: there is no such preset to load
    presets.UserSetAscii("Mine");
    presets.SetApplyOnSelect(true);
  };
  SDKTagBaseC& imageLength = driver->Tags().Member(TagMember::ImageLengthInch);
  ASSERT_EQ(SetText(kPageSizeTagId, "A4 - 210 x 297 mm"), 0);
  selectPreset();
  ASSERT_EQ(SetText(kPageSizeTagId, "A4 - 210 x 297 mm"), 0);  // the selected size again
  EXPECT_STREQ(presets.UserGetAscii(), "Mine");
  const SDKRatC a4Length = imageLength.UserGetRational(0);

  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SAVE_VALUE, TagParam(kPageSizeTagId), 0), 0);
  ASSERT_EQ(SetText(kPageSizeTagId, "Legal - 8.5 x 14 in"), 0);
  EXPECT_STREQ(presets.UserGetAscii(), "");
  EXPECT_EQ(imageLength.UserGetRational(0), SDKRatC(14));
  selectPreset();
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_RESTORE_VALUE, TagParam(kPageSizeTagId), 0), 0);
  EXPECT_EQ(GetText(kPageSizeTagId), "A4 - 210 x 297 mm");
  EXPECT_STREQ(presets.UserGetAscii(), "");
  EXPECT_EQ(imageLength.UserGetRational(0), a4Length);  // the restored size is applied

  // A page's PageSize tag never overwrites the setting.
  EXPECT_FALSE(driver->Tags().Member(TagMember::PageSize).IsSticky());
}

TEST_F(PageSizeSettingTest, ReservedNamesAndTheScannersMaximum) {
  PelmoDriverC* driver = Open();
  PageSizeC& pageSize = PageSize(driver);
  ASSERT_EQ(pageSize.WriteEntry("Cheque", nullptr, 0x00010004, 0x00010006, PageSizeEntryInfo{1, 1, 0}, -1),
            ERROR_SUCCESS);
  const struct {
    const char* name;
    bool reserved;
  } cases[] = {
      {"A4 - 210 x 297 mm", true}, {"a4 - 210 X 297 MM", true}, {"Scanner's Maximum", true},
      {"Cheque", false},           {"A4", false},               {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pageSize.IsReservedName(c.name), c.reserved) << c.name;
  EXPECT_EQ(pageSize.GetScannerMaximumIndex(), 10);
  EXPECT_EQ(pageSize.GetUnits(pageSize.FindItem("Cheque")), 1u);
  EXPECT_EQ(pageSize.GetUnits(99), 0u);
  // This model lists no turned entries, so there is no variant to select.
  ASSERT_EQ(SetText(kPageSizeTagId, "Letter - 8.5 x 11 in"), 0);
  EXPECT_FALSE(pageSize.SelectRotatedVariant(false));
  EXPECT_FALSE(pageSize.SelectRotatedVariant(true));
  EXPECT_EQ(GetText(kPageSizeTagId), "Letter - 8.5 x 11 in");
}

}  // namespace
