// Page sizes: named sizes from the definition table, the model's own tables, the largest page in
// inches and pixels, the image area against the largest page, and a scan area mirrored onto the
// other side.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/core/ModelDefinition.h"
#include "kit/base/ZonCodes.h"
#include "settings_driver_fixture.h"

namespace {

using km::test::CodeOf;
using km::test::SettingsDriver;

// The tests share a driver whose model section has page sizes and whose largest page is 8.5 x 11
// inches. Each test stores settings or scanner inquiry values in it, asks one page question, and
// compares exact fractions of an inch or whole pixels. The base SetUp has to run first, because
// the lines after it write through driver.
class PageSizes : public km::test::SettingsDriverTest {
 protected:
  void SetUp() override {
    SettingsDriverTest::SetUp();
    driver->m_nModel = km::driver::kModelSection;
    driver->m_MaxWidth = SDKRatC(17, 2);
    driver->m_MaxLength = SDKRatC(11);
  }
};

TEST_F(PageSizes, NamedSizesOfTheDefinitionTable) {
  struct Case {
    const char* name;
    bool found;
    SDKRatC width, length;
  };
  // Millimetre sizes are held as tenths of a millimetre over 254, so 210 mm is 2100/254 inch with
  // no rounding. The key is the whole name including its dimensions, which is why plain "A4" is
  // not found.
  const Case cases[] = {
      {"A4 - 210 x 297 mm", true, SDKRatC(2100, 254), SDKRatC(2970, 254)},
      {"Legal - 8.5 x 14 in", true, SDKRatC(17, 2), SDKRatC(14)},
      {"B6 (JIS) (Rotated) - 182 x 128 mm", true, SDKRatC(1820, 254), SDKRatC(1280, 254)},
      {"A4", false, {}, {}},
      {"legal - 8.5 x 14 in", false, {}, {}},  // names match exactly
      {"", false, {}, {}},
  };
  for (const Case& c : cases) {
    // Starting at 7, which is no expected size, shows that a successful lookup really writes both
    // values.
    SDKRatC width(7), length(7);
    EXPECT_EQ(driver->GetPageSizeFromDefinitions(c.name, width, length), c.found) << c.name;
    if (!c.found) continue;
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
  }
  SDKRatC width, length;
  EXPECT_FALSE(driver->GetPageSizeFromDefinitions(nullptr, width, length));
  driver->m_nModel = 151;  // another section has no page sizes
  EXPECT_FALSE(driver->GetPageSizeFromDefinitions("A4 - 210 x 297 mm", width, length));
}

TEST_F(PageSizes, TheDriverHasNoModelTableNorNamePairs) {
  SDKRatC width, length;
  EXPECT_FALSE(driver->FindPageSize("Letter", width, length));
  EXPECT_FALSE(driver->FindPageSize(nullptr, width, length));
  EXPECT_EQ(driver->FindPageSizeAlias("Letter"), nullptr);
}

// A model with a page-size table and name pairs of its own.
class TabledDriver : public SettingsDriver {
 public:
  const PageSizeTableEntry* GetModelPageSizeTable() override {
    // The empty last entry ends the table. Sizes are text with a unit, and the static array keeps
    // the returned pointer valid after the call.
    static constexpr PageSizeTableEntry kSizes[] = {{"Card", "3.5in", "2in"}, {"Slip", "8.0cm", "20.0cm"}, {}};
    return kSizes;
  }
  const PageSizeAliasEntry* GetPageSizeAliasTable() override {
    static constexpr PageSizeAliasEntry kPairs[] = {{"JIS B5", "B5 (JIS)", 0}, {"Card", "Business card", 0}, {}};
    return kPairs;
  }
};

// Centimetres become exact inches: 8.0 cm is 80 mm, so 800/254. Name pairs are searched from both
// ends, so "JIS B5" gives its partner and "Business card" leads back to "Card".
TEST_F(PageSizes, AModelTableAndNamePairsAreSearched) {
  TabledDriver model;
  SDKRatC width, length;
  ASSERT_TRUE(model.FindPageSize("Slip", width, length));
  EXPECT_EQ(width, SDKRatC(800, 254));
  EXPECT_EQ(length, SDKRatC(2000, 254));
  EXPECT_FALSE(model.FindPageSize("slip", width, length));
  EXPECT_STREQ(model.FindPageSizeAlias("JIS B5"), "B5 (JIS)");
  EXPECT_STREQ(model.FindPageSizeAlias("Business card"), "Card");
  EXPECT_EQ(model.FindPageSizeAlias("A4"), nullptr);
}

TEST_F(PageSizes, RangeFromTheScannerUnderAutomaticSize) {
  driver->Set(TagMember::TagAutoSize, 1);
  SDKRatC range[4];
  driver->GetPageSizeRange(range, 0);
  // 5104 / 600 inch wide, 8400 / 600 long.
  EXPECT_EQ(range[2], SDKRatC(638, 75));
  EXPECT_EQ(range[3], SDKRatC(14));
  EXPECT_EQ(range[0], SDKRatC(638, 75));
  EXPECT_EQ(range[1], SDKRatC(14));

  driver->Set(TagMember::TagRotationPage, 1);
  driver->GetPageSizeRange(range, 0);
  // Rotation swaps only the first width and length pair; the width in range[2] keeps the unrotated
  // value.
  EXPECT_EQ(range[0], SDKRatC(14));
  EXPECT_EQ(range[1], SDKRatC(638, 75));
  EXPECT_EQ(range[2], SDKRatC(638, 75));
}

TEST_F(PageSizes, RangeFromThePageSizesOtherwise) {
  SDKRatC range[4];
  driver->GetPageSizeRange(range, 0);
  // No page size selected: the settings' largest page is the scanner's.
  for (int i : {0, 2}) EXPECT_EQ(range[i], SDKRatC(17, 2));
  for (int i : {1, 3}) EXPECT_EQ(range[i], SDKRatC(11));
}

TEST_F(PageSizes, RangeInPixels) {
  driver->Set(TagMember::TagAutoSize, 1);
  driver->Set(TagMember::XResolution, 200);
  driver->Set(TagMember::YResolution, 100);
  int32_t pixels[4] = {};
  // A nonzero resolution argument replaces both resolution settings: 638/75 x 300 = 2552 and 14 x
  // 300 = 4200. With 0, each axis uses its own setting: 638/75 x 200 = 1701.33 becomes 1701, and
  // 14 x 100 = 1400.
  driver->GetPageSizeRangePixels(pixels, 300, 0);
  EXPECT_EQ(pixels[0], 2552);
  EXPECT_EQ(pixels[1], 4200);
  EXPECT_EQ(pixels[2], 2552);
  EXPECT_EQ(pixels[3], 4200);
  driver->GetPageSizeRangePixels(pixels, 0, 0);  // the resolution settings, truncated
  EXPECT_EQ(pixels[0], 1701);
  EXPECT_EQ(pixels[1], 1400);
}

TEST_F(PageSizes, RangeRefusals) {
  int32_t pixels[4];
  EXPECT_EQ(CodeOf([&] { driver->GetPageSizeRange(nullptr, 0); }), ZON_ERR_UNKNOWN);
  EXPECT_EQ(CodeOf([&] { driver->GetPageSizeRangePixels(nullptr, 300, 0); }), ZON_ERR_UNKNOWN);
  // Each round zeroes one basic resolution on a new driver, so either one alone must cause the
  // refusal. Automatic size is not switched on here, and the call is refused all the same.
  for (auto field : {&InquiryInfo::wBasicXResolution, &InquiryInfo::wBasicYResolution}) {
    SettingsDriver broken;
    broken.inquiry.*field = 0;
    EXPECT_EQ(CodeOf([&] { broken.GetPageSizeRangePixels(pixels, 300, 0); }), ZON_ERR_RESOLUTION);
  }
}

TEST_F(PageSizes, AreaBelowTheLargestPage) {
  // The largest page: 850 x 1100 pixels at 100 dpi.
  driver->Set(TagMember::XResolution, 100);
  driver->Set(TagMember::YResolution, 100);
  struct Case {
    int32_t width, length, orientation;
    bool below;
  };
  // One side that is 4 pixels short is enough to count as below, while 3 pixels is still the whole
  // page. Orientations 2 and 4 compare with 1100 x 850, so 847 x 1097 at orientation 2 is below
  // because its width is 253 pixels short.
  const Case cases[] = {
      {847, 1097, 1, false},  // 3 pixels narrower and shorter: the whole page
      {846, 1097, 1, true},   // 4 pixels narrower
      {847, 1096, 1, true},
      {850, 1100, 1, false},
      {1097, 847, 2, false},  // a turned page compares with the turned largest page
      {847, 1097, 2, true},
      {1097, 847, 4, false},
  };
  for (const Case& c : cases) {
    // Hundredths of an inch at 100 dpi give back exactly the pixel count in the table, so rounding
    // cannot blur the 3 and 4 pixel boundary.
    driver->Set(TagMember::ImageWidthInch, SDKRatC(c.width, 100));
    driver->Set(TagMember::ImageLengthInch, SDKRatC(c.length, 100));
    driver->Set(TagMember::DataOrientation, c.orientation);
    EXPECT_EQ(driver->IsAreaBelowMaximum(true), c.below) << c.width << " x " << c.length << " @" << c.orientation;
  }
}

TEST_F(PageSizes, AreaAnswerIsKeptUntilRecomputedAndAutomaticSizeIsNeverBelow) {
  driver->Set(TagMember::XResolution, 100);
  driver->Set(TagMember::YResolution, 100);
  driver->Set(TagMember::DataOrientation, 1);
  driver->Set(TagMember::ImageWidthInch, SDKRatC(4));
  driver->Set(TagMember::ImageLengthInch, SDKRatC(4));
  EXPECT_FALSE(driver->IsAreaBelowMaximum(false));  // nothing computed yet
  EXPECT_TRUE(driver->IsAreaBelowMaximum(true));
  driver->Set(TagMember::ImageWidthInch, SDKRatC(17, 2));
  driver->Set(TagMember::ImageLengthInch, SDKRatC(11));
  // The area is now the full page, but without recompute the answer kept from the 4 x 4 inch area
  // still stands. Automatic size then overrides even that kept answer.
  EXPECT_TRUE(driver->IsAreaBelowMaximum(false));
  driver->Set(TagMember::TagAutoSize, 1);
  EXPECT_FALSE(driver->IsAreaBelowMaximum(false));
  EXPECT_FALSE(driver->IsAreaBelowMaximum(true));
}

TEST_F(PageSizes, MirrorOntoTheUnsetSide) {
  driver->Set(TagMember::XResolution, 300);  // the scanner's width: 2552 pixels
  ScanArea set;
  set.lXPosition = 100;
  set.lYPosition = 40;
  set.lWidth = 1000;
  set.lLength = 2000;
  set.lResolution = 300;
  set.bSizeNotice = 1;

  // A side counts as unset while its bSizeNotice is 0, as in the default b. The mirrored left edge
  // is the scanner width less the offset and the area width: 2552 - 100 - 1000 = 1452. The
  // vertical position and the width carry over unchanged, and the source side is not altered.
  ScanArea a = set, b;
  driver->MirrorWindowOntoOtherSide(&a, &b);
  EXPECT_EQ(b.lXPosition, 1452);
  EXPECT_EQ(b.lYPosition, 40);
  EXPECT_EQ(b.lWidth, 1000);
  EXPECT_EQ(b.bSizeNotice, 1);
  EXPECT_EQ(a.lXPosition, 100);

  ScanArea c, d = set;
  driver->MirrorWindowOntoOtherSide(&c, &d);
  EXPECT_EQ(c.lXPosition, 1452);
  EXPECT_EQ(d.lXPosition, 100);

  // With both sides set or both unset there is no single source to mirror from, so neither area
  // changes. The 7 marks the second area so that an overwrite would show.
  for (bool bothSet : {true, false}) {
    ScanArea e = bothSet ? set : ScanArea{}, f = e;
    f.lXPosition = 7;
    driver->MirrorWindowOntoOtherSide(&e, &f);
    EXPECT_EQ(e.lXPosition, bothSet ? 100 : 0);
    EXPECT_EQ(f.lXPosition, 7);
  }

  driver->inquiry.wBasicXResolution = 0;
  ScanArea g = set, h;
  EXPECT_EQ(CodeOf([&] { driver->MirrorWindowOntoOtherSide(&g, &h); }), ZON_ERR_RESOLUTION);
  // The refusal comes before the target is marked as set, so the unset side stays unset.
  EXPECT_EQ(h.bSizeNotice, 0);
}

}  // namespace
