// The scanner's largest area in device units and inches, the kit's limits and the largest page
// size computed from it, a side's detected area, and the plain scan area of a window.
#include <gtest/gtest.h>

#include "driver/core/ModelDefinition.h"
#include "kit/base/ZonCodes.h"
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
  driver->GetMaxWidthRational(width);
  driver->GetMaxLengthRational(length);
  EXPECT_EQ(width, SDKRatC(17, 2));
  EXPECT_EQ(length, SDKRatC(11));
  EXPECT_EQ(driver->inquiries, 0);

  driver->m_bStarted = true;
  driver->m_bDeviceInitialised = true;
  driver->GetMaxWidthRational(width);
  driver->GetMaxLengthRational(length);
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
  }
  const SDKAsciiChoiceItemC& Largest() const { return driver->m_pPageSizes[driver->m_nPageSizes - 1]; }
};

TEST_F(MaxScanArea, TheScannersLargestPageIsHeldInSixteenBitTerms) {
  driver->m_bStarted = true;
  driver->m_bDeviceInitialised = true;
  EXPECT_TRUE(driver->ComputeMaxScanArea());
  EXPECT_EQ(driver->m_MaxWidth.GetNumerator(), 638);
  EXPECT_EQ(driver->m_MaxWidth.GetDenominator(), 75);
  EXPECT_EQ(driver->m_MaxLength, SDKRatC(14));
  EXPECT_STREQ(Largest().GetText(), "Scanner's Maximum");
  EXPECT_EQ(Largest().GetFirst(), 4915838);  // 638 | (75 << 16)
  EXPECT_EQ(Largest().GetSecond(), 14 | (1 << 16));
  EXPECT_EQ(driver->m_lMaxWidthPixels, 5105);
  EXPECT_EQ(driver->m_lMaxLengthPixels, 8401);
  // The other page sizes stay as the definitions give them.
  EXPECT_STREQ(driver->m_pPageSizes[0].GetText(), "Legal - 8.5 x 14 in");
}

TEST_F(MaxScanArea, BeforeTheStartTheDefinitionsLimitsAreUsed) {
  driver->m_MaxWidth = SDKRatC(1234567, 100003);  // a denominator beyond 16 bits
  driver->m_MaxLength = SDKRatC(14);
  driver->ComputeMaxScanArea();
  EXPECT_EQ(driver->inquiries, 0);
  EXPECT_EQ(SDKUnpackInches16(Largest().GetFirst()), SDKRatC(123456, 10000));
  EXPECT_EQ(SDKUnpackInches16(Largest().GetSecond()), SDKRatC(14));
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
  for (const Case& c : {Case{0, 300, 0, SDKRatC(1, 10), SDKRatC(300)}, Case{0, 0, 0, SDKRatC(1, 40), SDKRatC(1200)},
                        Case{1, 300, 1, SDKRatC(1, 10), SDKRatC(300)}, Case{1, 150, 1, SDKRatC(1, 5), SDKRatC(150)}}) {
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
  driver->ComputeScanAreaOfSide(nullptr, 1, 300);
  EXPECT_EQ(driver->pM->m_SideScanArea[1].bValid, 0);
  EXPECT_EQ(driver->pM->m_SideScanArea[1].pixels.lWidth, 0);
  EXPECT_EQ(driver->pM->m_SideScanArea[1].ratWidth, SDKRatC(0));
}

TEST_F(Geometry, PlainScanAreaOfAWindow) {
  struct Case {
    int32_t range[4];
    int32_t width, length;
  };
  for (const Case& c : {Case{{2000, 3000, 2552, 4200}, 2000, 3000}, Case{{3000, 5000, 2552, 4200}, 2552, 4200},
                        Case{{2000, 3000, 0, 0}, 2000, 3000}}) {
    int32_t range[4] = {c.range[0], c.range[1], c.range[2], c.range[3]};
    ImageTerritoryData territory;
    territory.lReserved = 9;
    driver->ComputeScanArea(&territory, range, 0, 1, 0);
    EXPECT_EQ(territory.ImageXPositionPLUS, 0);
    EXPECT_EQ(territory.ImageWidthPLUS, c.width);
    EXPECT_EQ(territory.ImageLengthPLUS, c.length);
    EXPECT_EQ(territory.TrueImageWidthPLUS, c.width);
    EXPECT_EQ(territory.TrueImageLengthPLUS, c.length);
    EXPECT_EQ(territory.lReserved, 0);
    EXPECT_EQ(range[0], c.width);
    EXPECT_EQ(range[2], c.width);
  }
  int32_t range[4] = {};
  ImageTerritoryData territory;
  EXPECT_EQ(CodeOf([&] { driver->ComputeScanArea(nullptr, range, 0, 1, 0); }), ZON_ERR_UNKNOWN);
  EXPECT_EQ(CodeOf([&] { driver->ComputeScanArea(&territory, nullptr, 0, 1, 0); }), ZON_ERR_UNKNOWN);
}

}  // namespace
