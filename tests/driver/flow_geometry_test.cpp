// The scanner's largest area in device units and inches, the kit's limits and the largest page
// size computed from it, a side's detected area, the grid and quarter-turn helpers, the model's
// scanner field and page image, and the image territory of a window.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "driver/core/ModelDefinition.h"
#include "driver/flow/GeometryHelpers.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "settings_driver_fixture.h"

namespace {

using km::test::CodeOf;
using km::test::SettingsDriver;

using Geometry = km::test::SettingsDriverTest;

TEST_F(Geometry, DeviceUnitsAtAResolution) {
  driver->Set(TagMember::XResolution, 300);
  driver->Set(TagMember::YResolution, 200);
  struct Case {
    int32_t resolution, width, length;
  };
  for (const Case& c : {Case{600, 5104, 8400}, Case{1200, 10208, 16800}, Case{150, 1276, 2100},
                        Case{0, 2552, 2800}}) {
    EXPECT_EQ(driver->WidthToDeviceUnits(c.resolution), c.width) << c.resolution;
    EXPECT_EQ(driver->LengthToDeviceUnits(c.resolution), c.length) << c.resolution;
  }
  for (auto field : {&InquiryInfo::wBasicXResolution, &InquiryInfo::wBasicYResolution}) {
    SettingsDriver broken;
    broken.inquiry.*field = 0;
    EXPECT_EQ(CodeOf([&] { broken.WidthToDeviceUnits(600); }), ZON_ERR_RESOLUTION);
    EXPECT_EQ(CodeOf([&] { broken.LengthToDeviceUnits(600); }), ZON_ERR_RESOLUTION);
  }
}

TEST_F(Geometry, LargestWindowInInchesComesFromTheScannerOnceStarted) {
  driver->m_MaxWidth = SDKRatC(17, 2);
  driver->m_MaxLength = SDKRatC(11);
  SDKRatC width, length;
  // The driver class's own answer; the model adds its margins over it.
  driver->GetMaxWidthRational(width);
  driver->SDKDriverC::GetMaxLengthRational(length);
  EXPECT_EQ(width, SDKRatC(17, 2));
  EXPECT_EQ(length, SDKRatC(11));
  EXPECT_EQ(driver->inquiries, 0);

  driver->m_bStarted = true;
  driver->m_bDeviceInitialised = true;
  driver->GetMaxWidthRational(width);
  driver->SDKDriverC::GetMaxLengthRational(length);
  EXPECT_EQ(width.GetNumerator(), 638);  // 5104 / 600
  EXPECT_EQ(width.GetDenominator(), 75);
  EXPECT_EQ(length, SDKRatC(14));
}

class MaxScanArea : public Geometry {
 protected:
  void SetUp() override {
    Geometry::SetUp();
    driver->m_nModel = km::driver::kModelSection;
    driver->BuildPageSizeList();
    driver->choiceLast[TagMember::XResolution] = SDKRatC(600);
    // The settings' values, as a driver's opening makes them: the PageSize setting builds its
    // list of the store.
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
  }
  // The packed width and length the PageSize setting offers for the scanner's largest page.
  std::pair<int32_t, int32_t> Largest() {
    SDKChoiceHolderC holder;
    driver->Tags().PageSize.GetChoice(holder);
    int32_t length = 0;
    const int32_t width = holder->FindAscii("Scanner's Maximum", &length);
    return {width, length};
  }
};

TEST_F(MaxScanArea, TheScannersLargestPageIsHeldInSixteenBitTerms) {
  driver->m_bStarted = true;
  driver->m_bDeviceInitialised = true;
  EXPECT_TRUE(driver->ComputeMaxScanArea());
  EXPECT_EQ(driver->m_MaxWidth.GetNumerator(), 638);
  EXPECT_EQ(driver->m_MaxWidth.GetDenominator(), 75);
  EXPECT_EQ(driver->m_MaxLength, SDKRatC(14));
  EXPECT_EQ(Largest().first, 4915838);  // 638 | (75 << 16)
  EXPECT_EQ(Largest().second, 14 | (1 << 16));
  EXPECT_EQ(driver->m_lMaxWidthPixels, 5105);
  EXPECT_EQ(driver->m_lMaxLengthPixels, 8401);
  // The other page sizes stay as the definitions give them.
  SDKChoiceHolderC holder;
  driver->Tags().PageSize.GetChoice(holder);
  int32_t length = 0;
  EXPECT_EQ(SDKUnpackInches16(holder->FindAscii("Legal - 8.5 x 14 in", &length)), SDKRatC(17, 2));
  EXPECT_EQ(SDKUnpackInches16(length), SDKRatC(14));
}

TEST_F(MaxScanArea, BeforeTheStartTheDefinitionsLimitsAreUsed) {
  driver->m_MaxWidth = SDKRatC(1234567, 100003);  // a denominator beyond 16 bits
  driver->m_MaxLength = SDKRatC(14);
  driver->ComputeMaxScanArea();
  EXPECT_EQ(driver->inquiries, 0);
  EXPECT_EQ(SDKUnpackInches16(Largest().first), SDKRatC(123456, 10000));
  EXPECT_EQ(SDKUnpackInches16(Largest().second), SDKRatC(14));
  EXPECT_EQ(driver->m_lMaxLengthPixels, 8401);
}

TEST_F(MaxScanArea, WithoutAResolutionListThePixelLimitsStay) {
  driver->choiceLast.clear();
  const int32_t width = driver->m_lMaxWidthPixels;
  const int32_t length = driver->m_lMaxLengthPixels;
  driver->ComputeMaxScanArea();
  EXPECT_EQ(driver->m_lMaxWidthPixels, width);
  EXPECT_EQ(driver->m_lMaxLengthPixels, length);
}

TEST_F(Geometry, DetectedAreaOfASide) {
  driver->pM->m_lPageRotationAngle = 90;
  const PixelRect rect{30, 60, 1500, 3000};
  struct Case {
    int32_t side, resolution;
    int index;
    SDKRatC x, resolutionValue;
  };
  // Side 1 or -1 is the front, any other value the back.
  for (const Case& c : {Case{1, 300, 0, SDKRatC(1, 10), SDKRatC(300)}, Case{-1, 0, 0, SDKRatC(1, 40), SDKRatC(1200)},
                        Case{0, 300, 1, SDKRatC(1, 10), SDKRatC(300)}, Case{2, 150, 1, SDKRatC(1, 5), SDKRatC(150)}}) {
    driver->pM->m_SideScanArea[0] = driver->pM->m_SideScanArea[1] = SideScanArea{};
    driver->ComputeScanAreaOfSide(&rect, c.side, c.resolution);
    const SideScanArea& area = driver->pM->m_SideScanArea[c.index];
    EXPECT_EQ(area.bValid, 1) << c.side;
    EXPECT_EQ(area.pixels.lWidth, 1500);
    EXPECT_EQ(area.ratX, c.x);
    EXPECT_EQ(area.ratXResolution, c.resolutionValue);
    EXPECT_EQ(area.ratYResolution, c.resolutionValue);
    EXPECT_EQ(area.ratLength, SDKRatC(3000) / c.resolutionValue);
    EXPECT_EQ(area.lRotation, 90);
    EXPECT_EQ(driver->pM->m_SideScanArea[1 - c.index].bValid, 0);
  }
  driver->ComputeScanAreaOfSide(nullptr, 0, 300);
  EXPECT_EQ(driver->pM->m_SideScanArea[1].bValid, 0);
  EXPECT_EQ(driver->pM->m_SideScanArea[1].pixels.lWidth, 0);
  EXPECT_EQ(driver->pM->m_SideScanArea[1].ratWidth, SDKRatC(0));
}

// ---- Grid, orientation codes and quarter turns ----

TEST(GeometryGrid, InchValuesOnTheTwelveThousandthGrid) {
  struct Case {
    SDKRatC in;
    int32_t num, den;
  };
  for (const Case& c : {Case{SDKRatC(SDKHostRational{0, 7}), 0, 7}, Case{SDKRatC(17, 2), 17, 2},
                        Case{SDKRatC(1, 3), 1, 3}, Case{SDKRatC(40001, 12000), 20000, 6000},
                        // The grid value is truncated toward zero, so a negative one moves up.
                        Case{SDKRatC(-3, 4), -8999, 12000}, Case{SDKRatC(-1, 12000), 0, 1}}) {
    const SDKRatC out = km::driver::NormalizeRational(c.in);
    EXPECT_EQ(out.GetNumerator(), c.num) << c.in.GetNumerator() << "/" << c.in.GetDenominator();
    EXPECT_EQ(out.GetDenominator(), c.den) << c.in.GetNumerator() << "/" << c.in.GetDenominator();
  }
}

// A scanner whose basic X resolution is 1 reports a largest width of millions of inches: the value
// is bounded to the grid's largest, its denominator still positive.
TEST(GeometryGrid, InchValuesBeyondAnyPaperAreBounded) {
  struct Case {
    SDKRatC in;
    double inches;
  };
  for (const Case& c : {Case{SDKRatC(3062400, 1), 20000}, Case{SDKRatC(-3062400, 1), -20000},
                        Case{SDKRatC(2147483647, 1), 20000}, Case{SDKRatC(19999, 1), 19999}}) {
    const SDKRatC out = km::driver::NormalizeRational(c.in);
    ASSERT_GT(out.GetDenominator(), 0) << c.in.GetNumerator();
    EXPECT_NEAR(static_cast<double>(out.GetNumerator()) / out.GetDenominator(), c.inches, 2.0) << c.in.GetNumerator();
  }
}

TEST(GeometryGrid, OrientationCodesAndTheirAngles) {
  using km::driver::OrientationAngleDiff;
  using km::driver::OrientationToAngle;
  for (auto [code, angle] : {std::pair{1, 0}, {2, 90}, {3, 180}, {4, 270}, {0, 0}, {5, 0}})
    EXPECT_EQ(OrientationToAngle(code), angle) << code;
  EXPECT_EQ(OrientationAngleDiff(4, 1), 90);
  EXPECT_EQ(OrientationAngleDiff(1, 4), 270);
  EXPECT_EQ(OrientationAngleDiff(3, 3), 0);
}

TEST(GeometryGrid, PointsAndRectanglesTurnInsideTheirFrame) {
  struct Case {
    int32_t angle;
    POINT point;
  };
  for (const Case& c : {Case{0, {10, 20}}, Case{90, {30, 10}}, Case{180, {90, 30}}, Case{270, {20, 90}}}) {
    POINT p{10, 20};
    km::driver::RotatePoint(100, 50, p, c.angle);
    EXPECT_EQ(p.x, c.point.x) << c.angle;
    EXPECT_EQ(p.y, c.point.y) << c.angle;
  }
  RECT r{10, 20, 40, 30};
  EXPECT_NE(km::driver::RotateRect(100, 50, &r, 90), 0);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
  EXPECT_EQ(km::driver::RotateRect(100, 50, nullptr, 90), 0);
  // From code 4 to code 1 is a quarter turn as well.
  RECT byCode{10, 20, 40, 30};
  km::driver::RotateRectByOrientation(100, 50, &byCode, 4, 1);
  EXPECT_EQ(byCode.left, 20);
  EXPECT_EQ(byCode.bottom, 40);
}

TEST(GeometryGrid, InchRectanglesTurnAndStayOnTheGrid) {
  km::driver::InchRect r;
  ASSERT_TRUE(km::driver::SetInchRect(&r, SDKRatC(1), SDKRatC(2), SDKRatC(4), SDKRatC(3)));
  ASSERT_TRUE(km::driver::RotateInchRect(SDKRatC(10), SDKRatC(5), &r, 90));
  EXPECT_EQ(r.left, SDKRatC(2));
  EXPECT_EQ(r.top, SDKRatC(1));
  EXPECT_EQ(r.right, SDKRatC(3));
  EXPECT_EQ(r.bottom, SDKRatC(4));
  ASSERT_TRUE(km::driver::RotateInchRectByOrientation(SDKRatC(10), SDKRatC(5), &r, 1, 3));
  EXPECT_EQ(r.left, SDKRatC(7));
  EXPECT_EQ(r.top, SDKRatC(1));
  EXPECT_EQ(r.right, SDKRatC(8));
  EXPECT_EQ(r.bottom, SDKRatC(4));
  // A third of an inch is held on the grid: 1/3 stays 1/3.
  km::driver::InchPoint p;
  ASSERT_TRUE(km::driver::SetInchPoint(&p, SDKRatC(1, 3), SDKRatC(40001, 12000)));
  EXPECT_EQ(p.x.GetDenominator(), 3);
  EXPECT_EQ(p.y.GetNumerator(), 20000);
  EXPECT_FALSE(km::driver::SetInchPoint(nullptr, SDKRatC(1), SDKRatC(1)));
  EXPECT_FALSE(km::driver::SetInchRect(nullptr, SDKRatC(1), SDKRatC(1), SDKRatC(1), SDKRatC(1)));
  EXPECT_FALSE(km::driver::RotateInchRect(SDKRatC(1), SDKRatC(1), nullptr, 90));
}

TEST_F(Geometry, ImageClassOfASampleLayout) {
  driver->Set(TagMember::SamplesPerPixel, 3);
  driver->Set(TagMember::BitsPerSample, 8);
  struct Case {
    int32_t spp, bps;
    bool binaryIsZero;
    int32_t result;
  };
  for (const Case& c : {Case{3, 8, true, 2}, Case{1, 8, true, 1}, Case{1, 1, true, 0}, Case{1, 1, false, 1},
                        Case{0, 0, true, 2}, Case{1, 0, true, 1}}) {
    EXPECT_EQ(driver->GetImageClass(c.spp, c.bps, c.binaryIsZero), c.result) << c.spp << " " << c.bps;
  }
}

TEST_F(Geometry, TheBackSideExchangesTheQuarterTurnsWithDuplexOrientationOne) {
  driver->Set(TagMember::DuplexOrientation, 1);
  driver->pM->m_bFrontSide = 0;
  EXPECT_EQ(driver->GetRotationAngle(2), 4);
  EXPECT_EQ(driver->GetRotationAngle(4), 2);
  EXPECT_EQ(driver->GetRotationAngle(3), 3);
  driver->pM->m_bFrontSide = 1;
  EXPECT_EQ(driver->GetRotationAngle(2), 2);
  driver->pM->m_bFrontSide = 0;
  driver->Set(TagMember::DuplexOrientation, 0);
  EXPECT_EQ(driver->GetRotationAngle(2), 2);
}

TEST_F(Geometry, InchScanAreaInPixelsAtOneResolution) {
  driver->Set(TagMember::XResolution, 300);
  ScanAreaInch inch;
  inch.ratXPosition = SDKRatC(1, 2);
  inch.ratYPosition = SDKRatC(1);
  inch.ratWidth = SDKRatC(17, 2);
  inch.ratLength = SDKRatC(11);
  inch.bSizeNotice = 1;
  ScanArea pixels;
  pixels.lResolution = 77;
  driver->ScanAreaInchToPixel(inch, pixels, 0);
  EXPECT_EQ(pixels.lXPosition, 150);
  EXPECT_EQ(pixels.lYPosition, 300);
  EXPECT_EQ(pixels.lWidth, 2550);
  EXPECT_EQ(pixels.lLength, 3300);  // the length at the X resolution too
  EXPECT_EQ(pixels.bSizeNotice, 1);
  EXPECT_EQ(pixels.lResolution, 77);
  driver->ScanAreaInchToPixel(inch, pixels, 200);
  EXPECT_EQ(pixels.lWidth, 1700);
}

// ---- The scanner field and the page image inside it ----

// The settings driver with a page turn of the test's choice, and no settings of every window to
// update.
class FieldDriver : public km::test::SettingsDriver {
 public:
  void ApplyWindowAreaToAllWindows() override { ++spreads; }
  int32_t* GetImageRotation(int32_t* pAngle, bool) override {
    *pAngle = rotation;
    return pAngle;
  }
  int32_t rotation = 0;
  int32_t spreads = 0;
};

// Letter paper (8.5 x 11 in) at 300 dpi on the KM-310's field (5104 x 8400 at 600 dpi: 2552 x 4200
// pixels), minimum page 1 x 1 in; the page area is 2550 x 3300 for both A and B.
class FieldGeometry : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    driver = std::make_unique<FieldDriver>();
    SetUpDriver();
  }
  void SetUpDriver() {
    driver->Set(TagMember::XResolution, 300);
    driver->Set(TagMember::YResolution, 300);
    driver->m_MaxWidth = SDKRatC(17, 2);
    driver->m_MaxLength = SDKRatC(11);
    driver->m_MinWidth = SDKRatC(1);
    driver->m_MinLength = SDKRatC(1);
    driver->pM->m_bFrontSide = 1;
  }
  void TearDown() override {
    driver.reset();
    TransportTest::TearDown();
  }
  // The two model operations into one territory.
  ImageTerritoryData Field(const int32_t (&dots)[4], int32_t resolution = 300, int32_t resolution2 = 0) {
    ImageTerritoryData t;
    driver->ComputeTrueImagePLUS(&t, dots, driver->inquiry, ScanAreaPixelData{}, 0, resolution, 0, resolution2);
    driver->ComputeImagePLUS(&t, dots, driver->inquiry, ScanAreaPixelData{}, 0, resolution, 0, resolution2);
    return t;
  }
  ScanArea& Side() { return driver->pM->m_ScanArea[0]; }
  std::unique_ptr<FieldDriver> driver;
  static constexpr int32_t kLetter[4] = {2550, 3300, 2550, 3300};
};

struct FieldCase {
  const char* name;
  std::function<void(FieldDriver&)> setup;
  int32_t dots[4];
  int32_t words[8];  // image x, y, width, length, true x, y, width, length
};

TEST_F(FieldGeometry, SettingsToTheEightTerritoryWords) {
  auto window = [](SDKRatC x, SDKRatC width) {
    return [=](FieldDriver& d) {
      d.pM->m_bPageDetectionNeeded = 1;
      d.Set(TagMember::XPositionInch, x);
      d.Set(TagMember::ImageWidthInch, width);
      d.Set(TagMember::ImageLengthInch, 11);
    };
  };
  const FieldCase cases[] = {
      // The page at the origin; the half pixel the field is wider centres it one pixel in.
      {"plain", [](FieldDriver&) {}, {2550, 3300, 2550, 3300}, {0, 0, 2550, 3300, 1, 0, 2550, 3300}},
      // 5 mm at 300 dpi is 59 pixels a side; the left edge stops at 0 and the right at the field.
      {"margin 5 mm", [](FieldDriver& d) { d.Set(TagMember::Marginmm, 5); },
       {2550, 3300, 2550, 3300}, {0, 0, 2552, 3418, 0, -59, 2552, 3418}},
      // No margin with the automatic size; the field is the scanner's whole area.
      {"automatic size, no notice",
       [](FieldDriver& d) {
         d.Set(TagMember::Marginmm, 5);
         d.Set(TagMember::TagAutoSize, 1);
       },
       {2550, 3300, 2550, 3300}, {0, 0, 2551, 4200, 1, 0, 2550, 3300}},
      // A window reaching past the field moves back to 8.5 - 8 in, its width kept.
      {"window past the field", window(SDKRatC(2), SDKRatC(8)), {2550, 3300, 2550, 3300},
       {0, 0, 2400, 3300, 151, 0, 2400, 3300}},
      // A window narrower than the minimum is widened to it.
      {"minimum width", window(SDKRatC(0), SDKRatC(1, 2)), {2550, 3300, 2550, 3300},
       {0, 0, 300, 3300, 1, 0, 300, 3300}},
      // A B area wider than the scanner's: the centring would move the page left of 0.
      {"centring clamped at 0", [](FieldDriver&) {}, {2550, 3300, 3000, 3300},
       {0, 0, 2326, 3300, 0, 0, 2326, 3300}},
      // The document orientation (RuvScanOrientation's value) is DataOrientation's, 2 and 4
      // exchanged. Turned a quarter for the scan: the page size's sides are exchanged, then the
      // field turned; the page image is the page size as the scanner reads it (turned later).
      {"RuvScanOrientation 2", [](FieldDriver& d) { d.SetDataOrientationCode(2); },
       {2550, 3300, 2550, 3300}, {0, 0, 1801, 3300, 1, 0, 2550, 3300}},
      // DataOrientation 2 (document orientation 4): the field is the page size and the page
      // image fills it as the scanner reads it, as a scan of a letter page with DataOrientation 2
      // has them; the page is turned afterwards.
      {"DataOrientation 2", [](FieldDriver& d) { d.Set(TagMember::DataOrientation, 2); },
       {2550, 3300, 2550, 3300}, {0, 0, 2550, 3300, 1, 0, 2550, 3300}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    driver = std::make_unique<FieldDriver>();
    SetUpDriver();
    c.setup(*driver);
    const int32_t dots[4] = {c.dots[0], c.dots[1], c.dots[2], c.dots[3]};
    const ImageTerritoryData t = Field(dots);
    const int32_t words[8] = {t.ImageXPositionPLUS,     t.ImageYPositionPLUS,     t.ImageWidthPLUS,
                              t.ImageLengthPLUS,        t.TrueImageXPositionPLUS, t.TrueImageYPositionPLUS,
                              t.TrueImageWidthPLUS,     t.TrueImageLengthPLUS};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(words[i], c.words[i]) << "word " << i;
  }
}
}  // namespace

namespace {

// The detected paper: the side's announced area (at 300 dpi) and the area the size detection put
// into the private record.
void DetectedPaper(FieldDriver& d) {
  d.Set(TagMember::TagAutoSize, 1);
  ScanArea& side = d.pM->m_ScanArea[0];
  side.bSizeNotice = 1;
  side.lResolution = 300;
  side.lXPosition = 30;
  side.lYPosition = 60;
  side.lWidth = 1800;
  side.lLength = 2400;
  d.pM->m_ImageWidthInch = SDKRatC(6);
  d.pM->m_ImageLengthInch = SDKRatC(8);
}

TEST_F(FieldGeometry, ADetectedPageIsTakenFromTheSideOrTurnedWhileTheDirectionIsPending) {
  DetectedPaper(*driver);
  ImageTerritoryData t = Field(kLetter);
  EXPECT_EQ(t.TrueImageXPositionPLUS, 31);  // 30, and the centring pixel
  EXPECT_EQ(t.TrueImageYPositionPLUS, 60);
  EXPECT_EQ(t.TrueImageWidthPLUS, 1800);
  EXPECT_EQ(t.TrueImageLengthPLUS, 2400);
  EXPECT_EQ(t.ImageWidthPLUS, 1800);
  EXPECT_EQ(t.ImageLengthPLUS, 2400);

  // Direction recognition still to come and the page turned a quarter: width and length exchange.
  driver->Set(TagMember::RecognizeDirection, 1);
  driver->rotation = 90;
  t = Field(kLetter);
  EXPECT_EQ(t.TrueImageWidthPLUS, 2400);
  EXPECT_EQ(t.TrueImageLengthPLUS, 1800);
  driver->rotation = 180;
  t = Field(kLetter);
  EXPECT_EQ(t.TrueImageWidthPLUS, 1800);
  EXPECT_EQ(t.TrueImageLengthPLUS, 2400);
  // Once the notice is handled the side's area counts again.
  driver->rotation = 90;
  driver->pM->m_DirectionResult.bRecognised = 1;
  t = Field(kLetter);
  EXPECT_EQ(t.TrueImageWidthPLUS, 1800);
  EXPECT_EQ(t.TrueImageXPositionPLUS, 31);
}

// ---- The image territory ----

TEST_F(FieldGeometry, TerritoryMarginsAtThreeHundredDpi) {
  struct Case {
    int32_t margin;
    bool extraMillimetre;
    int32_t perSide;  // pixels added above and below
  };
  // 10 mm is 118 pixels, 1 mm 11: the extra millimetre alone widens by 11.
  for (const Case& c : {Case{10, false, 118}, Case{0, true, 11}, Case{0, false, 0}}) {
    SCOPED_TRACE(c.margin);
    int32_t dots[4] = {2550, 3300, 2550, 3300};
    ImageTerritoryData t;
    if (c.extraMillimetre) {
      driver->ImageTerritoryPlusMillimetre(&t, dots, c.margin, 0, 300, 0, 1);
    } else {
      driver->ImageTerritoryPLUS_Margin(&t, dots, c.margin, 0, 300, 0, 1);
    }
    EXPECT_EQ(t.TrueImageYPositionPLUS, -c.perSide);
    EXPECT_EQ(t.TrueImageLengthPLUS, 3300 + 2 * c.perSide);
    EXPECT_EQ(t.ImageLengthPLUS, 3300 + 2 * c.perSide);
    // Across, both stay inside the scanner's width (the image area from its own origin).
    EXPECT_GE(t.TrueImageXPositionPLUS, 0);
    EXPECT_LE(t.TrueImageXPositionPLUS + t.TrueImageWidthPLUS, 2552);
    EXPECT_LE(t.ImageWidthPLUS, t.TrueImageWidthPLUS);
    EXPECT_EQ(t.lReserved, 0);
  }
}

TEST_F(FieldGeometry, TheTerritoryStopsAtTheScannersLengthAndTheAreaMargin) {
  // A page longer than the scanner's 14 inches: the true area reaches 118 below the maximum
  // length, the image area 236.
  driver->m_MaxLength = SDKRatC(20);
  int32_t dots[4] = {2550, 6000, 2550, 6000};
  ImageTerritoryData t;
  driver->ImageTerritoryPLUS_Margin(&t, dots, 30, 0, 300, 0, 1);
  EXPECT_EQ(t.TrueImageYPositionPLUS, -118);
  EXPECT_EQ(t.TrueImageYPositionPLUS + t.TrueImageLengthPLUS, 4200 + 118);
  EXPECT_EQ(t.ImageYPositionPLUS, -118);
  EXPECT_EQ(t.ImageYPositionPLUS + t.ImageLengthPLUS, 4200 + 236);
}

TEST_F(FieldGeometry, ASecondResolutionComputesThereAndScalesBack) {
  int32_t dots[4] = {2550, 3300, 2550, 3300};
  ImageTerritoryData direct;
  int32_t doubled[4] = {5100, 6600, 5100, 6600};
  driver->ImageTerritoryPLUS_Margin(&direct, doubled, 1, 0, 600, 0, 1);
  ImageTerritoryData scaled;
  driver->ImageTerritoryPLUS_Margin(&scaled, dots, 1, 0, 300, 600, 1);
  EXPECT_EQ(scaled.ImageWidthPLUS, direct.ImageWidthPLUS / 2);
  EXPECT_EQ(scaled.ImageLengthPLUS, direct.ImageLengthPLUS / 2);
  EXPECT_EQ(scaled.TrueImageLengthPLUS, direct.TrueImageLengthPLUS / 2);
  // 1 mm is 23 pixels at 600 dpi: an odd count halves toward 0.
  EXPECT_EQ(direct.TrueImageYPositionPLUS, -23);
  EXPECT_EQ(scaled.TrueImageYPositionPLUS, -11);
  EXPECT_EQ(dots[0], 2550);  // the caller's record is left alone

  // A resolution below 1 dpi has no whole resolution to scale by.
  driver->Set(TagMember::XResolution, SDKRatC(1, 2));
  EXPECT_EQ(km::test::CodeOf([&] { driver->ImageTerritoryPLUS_Margin(&scaled, dots, 0, 0, 0, 600, 1); }),
            ZON_ERR_RESOLUTION);
  EXPECT_EQ(km::test::CodeOf([&] { driver->ImageTerritoryPLUS_Margin(nullptr, dots, 0, 0, 300, 0, 1); }),
            ZON_ERR_UNKNOWN);
}

TEST_F(FieldGeometry, WithADetectedSizeTheImageIsTheTrueArea) {
  DetectedPaper(*driver);
  driver->pM->m_HardPaperSizeDetect[2] = SDKRatC(6);
  driver->pM->m_HardPaperSizeDetect[3] = SDKRatC(8);
  int32_t dots[4] = {2550, 3300, 2550, 3300};
  ImageTerritoryData t;
  driver->ImageTerritoryPLUS_Margin(&t, dots, 10, 0, 300, 0, 1);
  EXPECT_EQ(t.ImageWidthPLUS, t.TrueImageWidthPLUS);
  EXPECT_EQ(t.ImageLengthPLUS, t.TrueImageLengthPLUS);
  // Inside the detected paper (6 x 8 in at 300 dpi).
  EXPECT_GE(t.TrueImageXPositionPLUS, 0);
  EXPECT_LE(t.TrueImageXPositionPLUS + t.TrueImageWidthPLUS, 1800);
  EXPECT_LE(t.TrueImageYPositionPLUS + t.TrueImageLengthPLUS, 2400);
}

TEST_F(FieldGeometry, ScanAreaOfTheWindow) {
  int32_t range[4] = {2550, 3300, 2550, 3300};
  ImageTerritoryData t;
  t.lReserved = 9;
  driver->ComputeScanArea(&t, range, 0, 1, 0);
  EXPECT_EQ(t.TrueImageXPositionPLUS, 1);
  EXPECT_EQ(t.ImageWidthPLUS, 2550);
  EXPECT_EQ(t.TrueImageWidthPLUS, 2550);
  EXPECT_EQ(t.lReserved, 0);
  EXPECT_EQ(range[0], 2550);  // the image width
  EXPECT_EQ(range[2], 2550);  // the true width
  EXPECT_EQ(driver->spreads, 1);

  // Without the automatic size the smaller of the two sizes wins.
  int32_t wide[4] = {2550, 3300, 2552, 3300};
  driver->Set(TagMember::Marginmm, 5);
  driver->ComputeScanArea(&t, wide, 0, 1, 0);
  EXPECT_EQ(t.ImageWidthPLUS, t.TrueImageWidthPLUS);
  EXPECT_EQ(t.ImageLengthPLUS, t.TrueImageLengthPLUS);

  // Deskew reads the page from the field's corner.
  driver->Set(TagMember::RuvDeskew, 1);
  driver->ComputeScanArea(&t, range, 0, 1, 0);
  EXPECT_EQ(t.ImageXPositionPLUS, 0);
  EXPECT_EQ(t.ImageYPositionPLUS, 0);
  EXPECT_EQ(t.TrueImageXPositionPLUS, 0);
  EXPECT_EQ(t.TrueImageYPositionPLUS, 0);

  EXPECT_EQ(km::test::CodeOf([&] { driver->ComputeScanArea(nullptr, range, 0, 1, 0); }), ZON_ERR_UNKNOWN);
}

}  // namespace
