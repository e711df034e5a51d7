// Page sizes and the scan area: the page-size list from the definition table, the area limits in
// inches and pixels, the data area in pixels, and the page-size and area tags.
#include <gtest/gtest.h>

#include <string>

#include "LifeDriver.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "testsupport/TempRoot.h"

namespace {

using lifetest::LifeDriverC;
using lifetest::ModelTable;
using lifetest::Tag;

// Inches as exact fractions, so sizes compare with EXPECT_EQ and no rounding tolerance.
struct Size {
  SDKRatC width, length;
};

Size ItemSize(const SDKAsciiChoiceItemC& item) {
  return {SDKUnpackInches16(item.GetFirst()), SDKUnpackInches16(item.GetSecond())};
}

// Each test gets a fresh driver in d. Tests of the list builder call it directly; the others go
// through Start, which also gives the tags their defaults.
class PageSizeTest : public km::test::TempRootTest {
 protected:
  // A started driver with the entries given (model section 150).
  void Start(std::vector<SDKDefValueEntry> entries) {
    // The table must be in place before the start, which reads the model's entries from it.
    d.table = ModelTable(std::move(entries));
    d.OpenAndStart();
  }
  LifeDriverC d;
};

TEST_F(PageSizeTest, WithoutPageSizeKeysTheListIsTheBuiltInLetterAndTheMaximum) {
  d.table = ModelTable({});
  // No start runs here, so no configuration check finds the model; the test names section 150
  // itself before building the list.
  d.m_nModel = 150;
  d.BuildPageSizeList();
  ASSERT_EQ(d.m_nPageSizes, 2);
  EXPECT_STREQ(d.m_pPageSizes[0].GetText(), "Letter - 8.5 x 11 in");
  EXPECT_EQ(ItemSize(d.m_pPageSizes[0]).width, SDKRatC(17, 2));
  EXPECT_EQ(ItemSize(d.m_pPageSizes[0]).length, SDKRatC(11));
  EXPECT_STREQ(d.m_pPageSizes[1].GetText(), "Scanner's Maximum");
  EXPECT_STREQ(d.m_DefaultPageSize.GetText(), "Letter - 8.5 x 11 in");
}

TEST_F(PageSizeTest, PageSizeKeysUnitsAndLimits) {
  // Key 3000 names the default page size, and the list runs from 3001. The empty text at 3004 ends
  // it, so "Unseen" at 3005 is not reached: three sizes plus the scanner's maximum make four.
  d.table = ModelTable({SDKDefText(3000, "A4 - 210 x 297 mm,21.0cm,29.7cm"),
                        SDKDefText(3001, "A4 - 210 x 297 mm,21.0cm,29.7cm"), SDKDefText(3002, "Half,8 1/2,5.5in"),
                        SDKDefText(3003, "Tiny,300pi,150 pi"), SDKDefText(3004, ""), SDKDefText(3005, "Unseen,1,1"),
                        SDKDefText(3102, "21.61cm"), SDKDefText(3106, "35.56cm"), SDKDefNumber(3103, 2592),
                        SDKDefNumber(3109, 7000)});
  d.m_nModel = 150;
  d.BuildPageSizeList();
  ASSERT_EQ(d.m_nPageSizes, 4);
  EXPECT_STREQ(d.m_pPageSizes[0].GetText(), "A4 - 210 x 297 mm");
  // Centimetres become exact inches: 21.0 / 2.54 = 2100/254 = 1050/127, and 29.7 / 2.54 =
  // 1485/127.
  EXPECT_EQ(ItemSize(d.m_pPageSizes[0]).width, SDKRatC(1050, 127));
  EXPECT_EQ(ItemSize(d.m_pPageSizes[0]).length, SDKRatC(1485, 127));
  // "8 1/2" is read as a mixed number, and without a unit it counts as inches.
  EXPECT_EQ(ItemSize(d.m_pPageSizes[1]).width, SDKRatC(17, 2));
  EXPECT_EQ(ItemSize(d.m_pPageSizes[1]).length, SDKRatC(11, 2));
  EXPECT_EQ(ItemSize(d.m_pPageSizes[2]).width, SDKRatC(3, 2));  // pixels at 200 dpi
  EXPECT_EQ(ItemSize(d.m_pPageSizes[2]).length, SDKRatC(3, 4));
  EXPECT_STREQ(d.m_DefaultPageSize.GetText(), "A4 - 210 x 297 mm");
  // 35.56 cm / 2.54 is exactly 14 inches, the length that the maximum item takes too.
  EXPECT_EQ(d.m_MaxLength, SDKRatC(14));
  EXPECT_EQ(d.m_lMaxWidthPixels, 2592);
  EXPECT_EQ(d.m_lLengthPixelLimit, 7000);
  EXPECT_STREQ(d.m_pPageSizes[3].GetText(), "Scanner's Maximum");
  EXPECT_EQ(ItemSize(d.m_pPageSizes[3]).width, d.m_MaxWidth);
  EXPECT_EQ(ItemSize(d.m_pPageSizes[3]).length, SDKRatC(14));
}

// Letter paper, scanner 8 x 14 inches; minimum 300 pixels or half an inch wide, 2 inches long.
const std::vector<SDKDefValueEntry> kLimits = {
    SDKDefText(3102, "8in"), SDKDefText(3106, "14in"), SDKDefNumber(3101, 300), SDKDefText(3100, "0.5"),
    SDKDefText(3104, "2"), SDKDefNumber(3103, 3000)};

TEST_F(PageSizeTest, InchAndPixelLimitsFollowTheOrientations) {
  struct Case {
    int32_t axisMode, scan, data, axis;
    SDKRatC inchMin, inchMax;
    int32_t pixelMin, pixelMax;
  };
  // Axis 1 is X and axis 0 is Y. At 300 dpi the 300-pixel minimum is 1 inch, which beats the half
  // inch, and the 8.5-inch page is cut to the scanner's 8, so 2400 pixels. Along the length the
  // page's 11 inches are below the scanner's 14. The 3000-pixel width limit bites in the fourth
  // row, where X carries the 11-inch length (3300 pixels) but keeps the width's limit; in the
  // third row the limit turns with the page.
  const Case cases[] = {
      {1, 1, 1, 1, SDKRatC(1), SDKRatC(8), 300, 2400},        // width side, page width cut to the scanner
      {1, 1, 1, 0, SDKRatC(2), SDKRatC(11), 600, 3300},       // length side
      {1, 1, 2, 1, SDKRatC(2), SDKRatC(11), 600, 3300},       // a quarter turn: X takes the length
      {0, 1, 2, 1, SDKRatC(2), SDKRatC(11), 600, 3000},       // axis mode 0: X keeps the width's pixels
      {0, 1, 1, 0, SDKRatC(2), SDKRatC(11), 600, 3300},
  };
  std::vector<SDKDefValueEntry> entries = kLimits;
  Start(entries);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.axisMode << " s " << c.scan << " d " << c.data << " axis "
                                    << c.axis);
    d.m_lAreaAxisMode = c.axisMode;
    d.scanOrientation.SetLong(0, c.scan);
    d.dataOrientation.SetLong(0, c.data);
    SDKRatC mn, mx;
    d.GetInchAreaLimits(c.axis, &mn, &mx);
    EXPECT_EQ(mn, c.inchMin);
    EXPECT_EQ(mx, c.inchMax);
    int32_t pmin = 0, pmax = 0;
    d.GetPixelAreaLimits(c.axis, &pmin, &pmax, nullptr, nullptr);
    EXPECT_EQ(pmin, c.pixelMin);
    EXPECT_EQ(pmax, c.pixelMax);
  }
}

TEST_F(PageSizeTest, ByteStepsDependOnTheDepth) {
  // A negative step counts bytes, so -4 means 32 bits: 32/8 = 4 pixels, 32/1 = 32. Where the depth
  // does not divide evenly the step is the power of two below: 32/12 gives 2, 32/3 gives 8.
  Start({SDKDefNumber(3201, -4), SDKDefNumber(3200, 16)});
  const int32_t cases[][2] = {{8, 4}, {1, 32}, {12, 2}, {3, 8}, {2, 16}};
  for (const auto& c : cases) {
    d.bits.SetLong(0, c[0]);
    EXPECT_EQ(d.GetAreaEntryB(0), c[1]) << c[0] << " bits";
  }
  EXPECT_EQ(d.GetAreaEntryA(0), 16);
  EXPECT_EQ(d.GetAreaEntryA(1), 1);
}

TEST_F(PageSizeTest, PositionSnapsToItsStepAndTheWidthKeepsTheFarEdge) {
  Start({SDKDefNumber(3200, 16), SDKDefNumber(3201, 8)});
  // 37/300 inch is 37 pixels, which snaps down to 32 in steps of 16. The width grows by the 5
  // pixels lost, so 305 becomes 312 and the area still covers the old right edge at 337.
  d.xPositionInch.SetRational(0, SDKRatC(37, 300));
  d.imageWidthInch.SetRational(0, SDKRatC(1));
  EXPECT_EQ(d.GetAreaPixels(1, false), 32);
  EXPECT_EQ(d.GetAreaPixels(1, true), 312);  // 300 + 5 rounded up to 8
  EXPECT_EQ(d.xPosition.GetLong(0), 32);
  // A width running past the page is cut to the room left, in size steps.
  d.imageWidthInch.SetRational(0, SDKRatC(9));
  // Here the rounding goes down, so the area stays on the page: 2550 - 32 = 2518 pixels of room
  // become 2512.
  EXPECT_EQ(d.GetAreaPixels(1, true), (2550 - 32) / 8 * 8);
}

TEST_F(PageSizeTest, ScannerAxesMirrorTheAreaForAHalfTurn) {
  Start({SDKDefNumber(13001, 0), SDKDefNumber(13002, 0)});
  d.yPositionInch.SetRational(0, SDKRatC(1));
  d.imageLengthInch.SetRational(0, SDKRatC(2));
  d.dataOrientation.SetLong(0, 1);
  EXPECT_EQ(d.GetAreaPixelsDriver(0, false), 300);
  d.scanOrientation.SetLong(0, 1);
  d.dataOrientation.SetLong(0, 3);
  // After a half turn the position is measured from the other end of the 3300-pixel page: 3300 -
  // 300 - 600 = 2400. The length itself stays 600.
  EXPECT_EQ(d.GetAreaPixelsDriver(0, false), 3300 - 300 - 600);
  EXPECT_EQ(d.GetAreaPixelsDriver(0, true), 600);
  EXPECT_EQ(d.yPosition.DriverGetLong(0), 2400);
  // When the area follows the data the scanner gets the data area.
  d.m_lAreaFollowsData = 1;
  EXPECT_EQ(d.GetAreaPixelsDriver(0, false), 300);
}

TEST_F(PageSizeTest, PageFitsUpToFivePercentOverTheMaximumWidth) {
  // Five percent over 8 inches is 8.4, so "Fits" lies exactly on the limit and 8.41 is just past
  // it.
  Start({SDKDefText(3102, "8in"), SDKDefText(3001, "Fits,8.4in,11in"), SDKDefText(3002, "Wide,8.41in,11in")});
  d.pageSize.SetAscii("Fits");
  EXPECT_TRUE(d.PageSizeFits());
  d.pageSize.SetAscii("Wide");
  EXPECT_FALSE(d.PageSizeFits());
}

// A model with custom page-size tags.
class CustomDriver : public LifeDriverC {
 public:
  Tag<SDKTagRatC> customWidth{*this, "CustomPageSizeWidthInch", 0x7A01};
  Tag<SDKTagRatC> customLength{*this, "CustomPageSizeLengthInch", 0x7A02};
};

TEST_F(PageSizeTest, CustomItemTakesTheCustomTagsHalvedToSixteenBits) {
  CustomDriver c;
  c.table = ModelTable({SDKDefText(3001, "Letter,8.5,11"), SDKDefText(3002, "cUsToM,1,1")});
  c.OpenAndStart();
  // The item is found by its name without regard to case; the index is its zero-based place in the
  // list, after Letter.
  EXPECT_EQ(c.pageSize.GetCustomIndex(), 1);
  c.customWidth.SetRational(0, SDKRatC(100000));
  c.customLength.SetRational(0, SDKRatC(27, 2));
  SDKChoiceHolderC holder;
  // Asking for the choice also refreshes the stored custom item from the two tags, so it has to
  // come before the items are read.
  c.pageSize.GetChoice(holder);
  // 100000 does not fit 16 bits, so numerator and denominator are both halved: 100000/1 becomes
  // 50000/0, and 50000 is 0xC350 in the low word. 27/2 fits and is kept exactly.
  EXPECT_EQ(c.m_pPageSizes[1].GetFirst(), 0x0000C350);
  EXPECT_EQ(ItemSize(c.m_pPageSizes[1]).length, SDKRatC(27, 2));
  EXPECT_EQ(holder->GetCount(), 3);
  c.pageSize.SetAscii("cUsToM");
  EXPECT_TRUE(c.pageSize.IsCustom());
  c.pageSize.SetAscii("Letter");
  EXPECT_FALSE(c.pageSize.IsCustom());

  // Without a "Custom" item nothing changes.
  LifeDriverC plain;
  plain.OpenAndStart();
  EXPECT_EQ(plain.pageSize.GetCustomIndex(), -1);
}

TEST_F(PageSizeTest, SizeFollowsTheOrientationTag) {
  Start({});
  SDKRatC w, l;
  d.scanOrientation.SetLong(0, 2);
  // The last argument picks the orientation tag: false takes ScanOrientation, true takes
  // DataOrientation. A quarter turn exchanges width and length.
  d.pageSize.GetSize(&w, &l, false);
  EXPECT_EQ(w, SDKRatC(11));
  EXPECT_EQ(l, SDKRatC(17, 2));
  d.pageSize.GetSize(&w, &l, true);  // DataOrientation is 1
  EXPECT_EQ(w, SDKRatC(17, 2));
  d.scanOrientation.SetLong(0, 0);  // no orientation code yet: not a quarter turn
  d.pageSize.GetSize(&w, &l, false);
  EXPECT_EQ(w, SDKRatC(17, 2));
  // A driver may have no such tag; the size then counts as unturned. The next call also shows that
  // the length pointer may be null.
  d.m_pStdTags[StdTagScanOrientation] = nullptr;
  d.pageSize.GetSize(&w, nullptr, false);
  EXPECT_EQ(w, SDKRatC(17, 2));
}

TEST_F(PageSizeTest, ChoosingAPageSizeResetsTheArea) {
  // Key 3106 raises the scanner's length to 14 inches, so Legal's full length is available.
  Start({SDKDefText(3001, "Letter,8.5,11"), SDKDefText(3002, "Legal,8.5,14"), SDKDefText(3106, "14")});
  d.xPositionInch.SetRational(0, SDKRatC(1));
  d.pageSize.SetAscii("Legal");
  EXPECT_EQ(d.xPositionInch.GetRational(0), SDKRatC(0));
  EXPECT_EQ(d.imageLengthInch.GetRational(0), SDKRatC(14));
}

TEST_F(PageSizeTest, DefaultPageSizeIsKeptInTheSettingsFile) {
  Start({SDKDefText(3000, "Letter,8.5,11"), SDKDefText(3001, "Letter,8.5,11"), SDKDefText(3002, "Legal,8.5,14")});
  char module[260] = "";
  SDKGetModuleName(module);
  d.defaultPageSize.SetAscii("Legal");
  char text[128] = "";
  SDKIniGetString(module, "DefaultPageSize", "", text, sizeof(text));
  EXPECT_STREQ(text, "Legal");
  SDKChoiceHolderC holder;
  d.defaultPageSize.GetChoice(holder);
  EXPECT_STREQ(holder->GetAsciiDefault(), "Legal");
  // Letter, Legal and the scanner's maximum; the default from key 3000 repeats Letter and adds no
  // item.
  EXPECT_EQ(holder->GetCount(), 3);

  // Without a model section nothing is written.
  d.m_nModel = -1;
  d.defaultPageSize.SetAscii("Letter");
  SDKIniGetString(module, "DefaultPageSize", "", text, sizeof(text));
  EXPECT_STREQ(text, "Legal");
}

TEST_F(PageSizeTest, PixelTagsViewTheInchTagsAtTheCurrentResolution) {
  Start({});
  d.xPositionInch.SetRational(0, SDKRatC(1, 3));
  EXPECT_EQ(d.xPosition.GetLong(0), 100);
  d.xPosition.SetLong(0, 150);
  EXPECT_EQ(d.xPositionInch.GetRational(0), SDKRatC(1, 2));
  // The inch value is the stored one. A new resolution changes what the pixel tag reads, 1/2 inch
  // x 200 = 100, and leaves the inches alone.
  d.xResolution.SetRational(0, SDKRatC(200));
  EXPECT_EQ(d.xPosition.GetLong(0), 100);
  EXPECT_EQ(d.xPositionInch.GetRational(0), SDKRatC(1, 2));
  // Defaults, saves and restores reach the inch tag.
  d.xPosition.SaveValue();
  d.xPositionInch.SetRational(0, SDKRatC(2));
  d.xPosition.RestoreValue();
  EXPECT_EQ(d.xPositionInch.GetRational(0), SDKRatC(1, 2));
  d.xPosition.SetDefault();
  EXPECT_EQ(d.xPositionInch.GetRational(0), SDKRatC(0));
}

TEST_F(PageSizeTest, InchTagsSpeakTheSelectedUnit) {
  Start({});
  d.imageWidthInch.SetRational(0, SDKRatC(1050, 127));
  // Units 2 is centimetres, 0 pixels and 1 inches; the stored value stays in inches. With pixels
  // at 200 dpi, the text "5" is therefore stored as 5/200 = 1/40 inch.
  d.units.SetLong(0, 2);
  EXPECT_STREQ(d.imageWidthInch.GetValueText(0, 0), "21cm");
  d.units.SetLong(0, 0);
  EXPECT_STREQ(d.imageWidthInch.GetValueText(0, 0), d.imageWidth.GetValueText(0, 0));
  d.xResolution.SetRational(0, SDKRatC(200));
  d.imageWidthInch.SetText("5", 0);
  EXPECT_EQ(d.imageWidthInch.GetRational(0), SDKRatC(1, 40));
  d.units.SetLong(0, 1);
  d.imageWidthInch.SetText("5", 0);
  EXPECT_EQ(d.imageWidthInch.GetRational(0), SDKRatC(5));
}

TEST_F(PageSizeTest, AreaRangesFollowLimitsStepsAndPixelLimits) {
  Start({SDKDefNumber(3108, 600), SDKDefNumber(3200, 16), SDKDefNumber(3201, 8)});
  d.xPositionInch.SetRational(0, SDKRatC(1, 2));
  SDKChoiceHolderC inch;
  d.imageWidthInch.GetChoice(inch);
  EXPECT_EQ(inch->GetRational(0xFFFE), SDKRatC(2));     // 600 pixels at 300 dpi
  // The default may exceed the maximum: 8.5 - 0.5 leaves 8 inches, while the pixel limit allows 2.
  EXPECT_EQ(inch->GetRationalDefault(0), SDKRatC(8));   // the room behind the position, uncut
  SDKChoiceHolderC px;
  d.imageWidth.GetChoice(px);
  // Index 0xFFFF reads the minimum, 0xFFFE the maximum and 0xFFFD the step.
  EXPECT_EQ(px->GetLong(0xFFFF), 8);
  EXPECT_EQ(px->GetLong(0xFFFE), 600);
  EXPECT_EQ(px->GetLong(0xFFFD), 8);
  SDKChoiceHolderC pos;
  d.xPosition.GetChoice(pos);
  // 2544 is the 2550-pixel page width rounded down to the size step of 8. One less, rounded up to
  // the position step of 16, gives 2544 again.
  EXPECT_EQ(pos->GetLong(0xFFFE), (2544 - 1 + 15) / 16 * 16);
  EXPECT_EQ(pos->GetLong(0xFFFD), 16);
}

}  // namespace
