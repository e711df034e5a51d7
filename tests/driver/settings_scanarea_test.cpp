// The KM-310's resolution and scan-area settings as the host sees them through ZonMain: the
// resolutions and their window index, the area in pixels and in inches, the snapping of the
// pixel views, the 16-bit terms of the inch values, the value texts and when the area may be
// edited.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/settings/ScanAreaSettings.h"
#include "driver/settings/ScanAreaTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "settings_scanarea_zonmain_fixture.h"
#include "runtime/vn1.h"

namespace {

constexpr uint16_t kAreaXResolution = 0x11A;
constexpr uint16_t kAreaYResolution = 0x11B;
constexpr uint16_t kAreaXPosition = 0x11E;
constexpr uint16_t kAreaYPosition = 0x11F;
constexpr uint16_t kAreaImageWidth = 0x100;
constexpr uint16_t kAreaImageLength = 0x101;
constexpr uint16_t kAreaWindow = 0x69A;

// Letter paper selected: 8.5 x 11 inches, the scanner 8.508 inches wide.
using ScanAreaSettingsTest = km::test::ScanAreaZonMainTest;

// ---- Resolutions ----

TEST_F(ScanAreaSettingsTest, BothResolutionsOfferTheModelsListInDotsPerInch) {
  Open();
  const std::vector<int32_t> list = {150, 200, 300, 400, 600};
  EXPECT_EQ(ChoiceValues(kAreaXResolution, true), list);
  EXPECT_EQ(ChoiceValues(kAreaYResolution, true), list);
  EXPECT_EQ(GetRational(kAreaXResolution), SDKRatC(200));
  EXPECT_EQ(GetRational(kAreaYResolution), SDKRatC(200));
  EXPECT_STREQ(Tags().XResolution.GetChoiceText(2, 0), "300 dpi");
}

TEST_F(ScanAreaSettingsTest, ASetInTheCommonWindowReachesEveryWindowAndOneWindowKeepsItsOwn) {
  PelmoDriverC* driver = Open();
  ASSERT_EQ(driver->pM->m_nWindowCountFrontMax, 2);
  ASSERT_EQ(SetRational(kAreaXResolution, 300), 0);
  EXPECT_EQ(GetLong(kAreaWindow), 0);
  EXPECT_EQ(driver->pM->m_bLowResolution, 1);
  for (int32_t w = -2; w <= 2; ++w) {
    ASSERT_EQ(SetLong(kAreaWindow, w), 0);
    EXPECT_EQ(GetRational(kAreaXResolution), SDKRatC(300)) << w;
    EXPECT_EQ(GetRational(kAreaYResolution), SDKRatC(300)) << w;
  }
  // Window 1 alone, by its Y resolution: X follows.
  ASSERT_EQ(SetLong(kAreaWindow, 1), 0);
  ASSERT_EQ(SetRational(kAreaYResolution, 400), 0);
  EXPECT_EQ(GetLong(kAreaWindow), 1);
  EXPECT_EQ(GetRational(kAreaXResolution), SDKRatC(400));
  EXPECT_EQ(driver->pM->m_bLowResolution, 0);
  ASSERT_EQ(SetLong(kAreaWindow, 2), 0);
  EXPECT_EQ(GetRational(kAreaXResolution), SDKRatC(300));
  EXPECT_EQ(GetRational(kAreaYResolution), SDKRatC(300));
  ASSERT_EQ(SetLong(kAreaWindow, 0), 0);
}

TEST_F(ScanAreaSettingsTest, AResolutionRecountsTheSmallestAreaAndIsGreyedByDisableTagsInADialog) {
  PelmoDriverC* driver = Open();
  ASSERT_EQ(SetRational(kAreaXResolution, 400), 0);
  // 64 pixels at the resolution.
  EXPECT_EQ(driver->m_MinWidth, SDKRatC(64, 400));
  EXPECT_EQ(driver->m_MinLength, SDKRatC(64, 400));

  ASSERT_EQ(SetLong(0x762, 2), 0);  // DisableTags: the resolutions
  EXPECT_TRUE(Tags().XResolution.IsAvailable());
  driver->m_bInDialog = 1;
  EXPECT_FALSE(Tags().XResolution.IsAvailable());
  EXPECT_FALSE(Tags().YResolution.IsAvailable());
  driver->m_bInDialog = 0;
}

// ---- The area in pixels and inches ----

TEST_F(ScanAreaSettingsTest, TheAreaSetInPixelsIsKeptInInchesAndReadBackAtTheResolution) {
  Open();
  // The whole page by default.
  EXPECT_EQ(GetLong(kAreaXPosition), 0);
  EXPECT_EQ(GetLong(kAreaImageWidth), 1700);   // 8.5 in at 200 dpi
  EXPECT_EQ(GetLong(kAreaImageLength), 2200);  // 11 in

  ASSERT_EQ(SetRational(kAreaXResolution, 300), 0);
  ASSERT_EQ(SetLong(kAreaXPosition, 300), 0);
  EXPECT_EQ(Tags().XPositionInch.GetRational(0), SDKRatC(1));
  ASSERT_EQ(SetLong(kAreaYPosition, 150), 0);
  ASSERT_EQ(SetLong(kAreaImageWidth, 1200), 0);
  ASSERT_EQ(SetLong(kAreaImageLength, 1500), 0);
  EXPECT_EQ(Tags().YPositionInch.GetRational(0), SDKRatC(1, 2));
  EXPECT_EQ(Tags().ImageWidthInch.GetRational(0), SDKRatC(4));
  EXPECT_EQ(Tags().ImageLengthInch.GetRational(0), SDKRatC(5));
  EXPECT_EQ(GetLong(kAreaXPosition), 300);
  EXPECT_EQ(GetLong(kAreaYPosition), 150);
  EXPECT_EQ(GetLong(kAreaImageWidth), 1200);
  EXPECT_EQ(GetLong(kAreaImageLength), 1500);

  // The same inches at another resolution (which does not reset the area while UseOldAffects
  // is off); every window sees one area.
  ASSERT_EQ(SetLong(0x14FE, 0), 0);
  ASSERT_EQ(SetRational(kAreaXResolution, 600), 0);
  ASSERT_EQ(SetLong(kAreaWindow, -1), 0);
  EXPECT_EQ(GetLong(kAreaXPosition), 600);
  EXPECT_EQ(GetLong(kAreaImageWidth), 2400);
  EXPECT_EQ(GetLong(kAreaImageLength), 3000);
}

TEST_F(ScanAreaSettingsTest, TheAreaSetInInchesIsSeenInPixels) {
  Open();
  Tags().XPositionInch.SetRational(0, SDKRatC(1, 2));
  Tags().ImageWidthInch.SetRational(0, SDKRatC(6));
  Tags().YPositionInch.SetRational(0, SDKRatC(1));
  Tags().ImageLengthInch.SetRational(0, SDKRatC(17, 2));
  EXPECT_EQ(GetLong(kAreaXPosition), 100);
  EXPECT_EQ(GetLong(kAreaImageWidth), 1200);
  EXPECT_EQ(GetLong(kAreaYPosition), 200);
  EXPECT_EQ(GetLong(kAreaImageLength), 1700);
}

// The page-relative pair the dialogs use: in inches through the page size's scaling, which keeps
// a value for a page the model's table does not know (all of this model's), and in pixels at the
// axis's resolution, unsnapped; a pixel count set so is stored exactly.
TEST_F(ScanAreaSettingsTest, PageRelativeValuesInInchesAndPixels) {
  Open();
  ASSERT_EQ(SetRational(kAreaXResolution, 200), 0);
  Tags().YPositionInch.SetRational(0, SDKRatC(53, 100));
  EXPECT_EQ(Tags().YPositionInch.GetScanValue(0), SDKRatC(53, 100));
  EXPECT_EQ(Tags().YPosition.GetPixels(0), 106);  // not snapped to the alignment

  Tags().XPosition.SetPixels(0, 300);
  EXPECT_EQ(Tags().XPositionInch.GetRational(0), SDKRatC(3, 2));
  EXPECT_EQ(Tags().XPosition.GetPixels(0), 300);
  Tags().ImageLengthInch.SetScanValue(0, SDKRatC(5));
  EXPECT_EQ(Tags().ImageLengthInch.GetRational(0), SDKRatC(5));
  EXPECT_EQ(Tags().ImageLength.GetPixels(0), 1000);
  Tags().ImageWidth.SetPixels(0, 1200);
  EXPECT_EQ(Tags().ImageWidthInch.GetScanValue(0), SDKRatC(6));
}

TEST_F(ScanAreaSettingsTest, PixelViewsSnapToTheScannersAlignmentAndStep) {
  PelmoDriverC* driver = Open();
  driver->m_lAreaSteps[0] = 8;  // X position alignment
  driver->m_lAreaSteps[2] = 4;  // X size step
  Tags().XPositionInch.SetRational(0, SDKRatC(53, 100));
  Tags().ImageWidthInch.SetRational(0, SDKRatC(5));
  // 106 pixels aligned down to 104; the width grows by the 2 pixels and rounds up to its step.
  EXPECT_EQ(GetLong(kAreaXPosition), 104);
  EXPECT_EQ(GetLong(kAreaImageWidth), 1004);
  // A size reaching beyond the largest extent is cut to the steps that fit.
  Tags().ImageWidthInch.SetRational(0, SDKRatC(797, 100));
  EXPECT_EQ(GetLong(kAreaImageWidth), (1701 - 104) / 4 * 4);
}

TEST(ScanAreaInchTerms, AreHalvedUntilTheyFitSixteenBits) {
  struct Case {
    SDKRatC in;
    SDKRatC out;
  };
  const Case cases[] = {
      {SDKRatC(1, 70000), SDKRatC(0)},           // the halving goes on after the numerator is 0
      {SDKRatC(0, 70000), SDKRatC(0)},
      {SDKRatC(40001, 12000), SDKRatC(10, 3)},   // 20000/6000
      {SDKRatC(100001, 10000), SDKRatC(12500, 1250)},
      {SDKRatC(-40001, 12000), SDKRatC(-10, 3)},
      {SDKRatC(3, 4), SDKRatC(3, 4)},
      {SDKRatC(32767, 32767), SDKRatC(1)},
  };
  for (const Case& c : cases) EXPECT_EQ(ReduceToSixteenBitTerms(c.in), c.out) << c.in.GetNumerator() << "/" << c.in.GetDenominator();
  // No 16-bit form: the denominator would become 0.
  EXPECT_THROW(ReduceToSixteenBitTerms(SDKRatC(70001, 1)), int32_t);
}

TEST_F(ScanAreaSettingsTest, AnInchValueWithoutASixteenBitFormIsRefusedAndTheAreaStays) {
  Open();
  Tags().XPositionInch.SetRational(0, SDKRatC(1));
  try {
    Tags().XPositionInch.UserSetRational(0, SDKRatC(70001, 1));
    ADD_FAILURE() << "no throw";
  } catch (int32_t code) {
    EXPECT_EQ(code, ZON_ERR_PARAM);
  }
  EXPECT_EQ(Tags().XPositionInch.GetRational(0), SDKRatC(1));
}

// ---- Texts ----

TEST_F(ScanAreaSettingsTest, InchTextsFollowTheUnitAndTheLocalesDecimalSeparator) {
  Open();
  const int32_t language = km::runtime::CurrentLanguage(0);
  Tags().ImageWidthInch.SetRational(0, SDKRatC(17, 2));
  // Pixels: the width at the X resolution, unsnapped.
  Tags().Units.SetLong(0, 0);
  EXPECT_STREQ(Tags().ImageWidthInch.GetValueText(0, 0), "1700");
  Tags().Units.SetLong(0, 2);  // centimetres
  EXPECT_STREQ(Tags().ImageWidthInch.GetValueText(0, 0), "21.59cm");
  km::runtime::CurrentLanguage(1031);
  EXPECT_STREQ(Tags().ImageWidthInch.GetValueText(0, 0), "21,59cm");
  Tags().XPositionInch.SetText("2,54", 0);
  EXPECT_EQ(Tags().XPositionInch.GetRational(0), SDKRatC(1));
  km::runtime::CurrentLanguage(language);
}

TEST(ScanAreaTexts, ALocalisedFormatIsFilledThroughItsOneConversionOnly) {
  // A driver whose translations are given per literal.
  class Translating : public SDKTagDriverC {
   public:
    void AddTag(SDKTagBaseC*) override {}
    SDKTagBaseC* GetTagByName(const char*) override { return nullptr; }
    SDKTagBaseC* GetWindowTag() override { return nullptr; }
    bool IsOwnerThread() override { return true; }
    bool IsScanning() override { return false; }
    bool GetIgnoreAvailability() override { return false; }
    void SetIgnoreAvailability(bool) override {}
    void TagTrace(const char*) override {}
    const char* LocaliseText(const char* pszText) override {
      const std::string literal(pszText);
      if (literal == "%d dpi") return translation;
      return pszText;
    }
    const char* translation = nullptr;
  } driver;
  struct Case {
    const char* translation;
    const char* text;
  };
  const Case cases[] = {
      {"%d ppp", "300 ppp"},
      {"%d%% %d dpi", "300 dpi"},  // a second conversion: the literal
      {"%s dpi", "300 dpi"},       // another kind of conversion: the literal
      {"dpi", "300 dpi"},          // none: the literal
      {"100%% %d", "100% 300"},
  };
  for (const Case& c : cases) {
    driver.translation = c.translation;
    EXPECT_EQ(km::driver::FormatLocalisedNumber(driver, "%d dpi", 300.7), c.text) << c.translation;
  }
  driver.translation = nullptr;
  EXPECT_EQ(km::driver::FormatLocalisedNumber(driver, "%3.1fcm", 1.0), "1.0cm");
  EXPECT_EQ(km::driver::FormatLocalisedNumber(driver, "%4.2f\"", 10.0 / 25.4), "0.39\"");
}

// ---- When the area may be edited ----

TEST_F(ScanAreaSettingsTest, UnderTheAutomaticSizeTheAreaIsNotOfferedAndTheSizesReadAuto) {
  Open();
  ASSERT_EQ(SetRational(kAreaXResolution, 300), 0);
  Tags().XPositionInch.SetRational(0, SDKRatC(1));
  Tags().ImageWidthInch.SetRational(0, SDKRatC(5));
  EXPECT_TRUE(Tags().ImageWidthInch.IsAvailable());
  // 0 .. 8.5 in less 64 pixels, in steps of 1.
  ASSERT_EQ(ChoiceCount(kAreaXPosition), 2487);
  int32_t last[2] = {0, 1};
  EXPECT_EQ(Send(ZON_CHOICE_GET_LONG, km::test::TagParam(kAreaXPosition, 2486), km::test::Addr(last)), 0);
  EXPECT_EQ(last[0], 2486);

  Tags().TagAutoSize.SetLong(0, 1);
  EXPECT_FALSE(Tags().XPositionInch.IsAvailable());
  EXPECT_FALSE(Tags().ImageWidthInch.IsAvailable());
  // An area the driver finds itself offers only 0, the sizes too.
  EXPECT_EQ(ChoiceValues(kAreaXPosition), std::vector<int32_t>{0});
  EXPECT_EQ(ChoiceValues(kAreaImageWidth), std::vector<int32_t>{0});
  EXPECT_STREQ(Tags().ImageWidthInch.GetValueText(0, 0), "Auto");
  Tags().Units.SetLong(0, 0);  // pixels
  EXPECT_STREQ(Tags().XPositionInch.GetValueText(0, 0), "0");

  // While a batch runs the area is there to be read and set.
  DriverOf(m_handle)->m_bScanning = true;
  EXPECT_TRUE(Tags().ImageWidthInch.IsAvailable());
  DriverOf(m_handle)->m_bScanning = false;
}

TEST_F(ScanAreaSettingsTest, SnapCoordsIsOfferedOnlyOutsidePixels) {
  Open();
  Tags().Units.SetLong(0, 0);
  EXPECT_FALSE(Tags().SnapCoords.IsAvailable());
  Tags().Units.SetLong(0, 2);
  EXPECT_TRUE(Tags().SnapCoords.IsAvailable());
  EXPECT_EQ(Tags().SnapCoords.GetLong(0), 1);
}

}  // namespace
