// ModeEx over the image settings and the black-and-white windows of the automatic colour
// detection, on a driver opened through ZonMain.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"

namespace {

constexpr int32_t kAcd = 0x10000000;

class ImageModeHostTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoTagSetC& Open() {
    m_handle = OpenDriver();
    m_driver = DriverOf(m_handle);
    // The start's look-up of the tags the kit reaches directly, then the defaults again with them.
    LookUpStandardTags(*m_driver);
    PrepareTags(m_driver);
    return m_driver->Tags();
  }
  std::vector<int32_t> Choice(SDKTagBaseC& tag) {
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    std::vector<int32_t> values;
    for (int32_t i = 0; i < holder->GetCount(); ++i) values.push_back(holder->GetLong(i));
    return values;
  }
  int32_t ChoiceDefault(SDKTagBaseC& tag) {
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    return holder->GetLongDefault(0);
  }
  // A long tag in windows -2, -1, 1 and 2, read as the driver reads it there.
  std::vector<int32_t> InWindows(SDKTagBaseC& tag) {
    std::vector<int32_t> values;
    for (int32_t w : {-2, -1, 1, 2}) {
      m_driver->SelectWindowValue(w);
      values.push_back(tag.GetLong(0));
    }
    m_driver->SelectWindowValue(0);
    return values;
  }
  std::string DitherIn(int32_t lWindow) {
    m_driver->SelectWindowValue(lWindow);
    std::string text = m_driver->Tags().Dither.GetAscii();
    m_driver->SelectWindowValue(0);
    return text;
  }

  PelmoDriverC* m_driver = nullptr;
};

TEST_F(ImageModeHostTest, TheListFollowsTheModelTheLimitAndTheDialog) {
  PelmoTagSetC& tags = Open();
  const struct {
    const char* what;
    int32_t lLimit;
    int32_t bInDialog;
    uint32_t dwFlags;
    std::vector<int32_t> values;
    int32_t lDefault;
  } cases[] = {
      {"the model", 0, 0, 0, {kAcd, 0x110000, 0x110010, 0x110200, 0x180000, 0x380000}, 0x110000},
      {"a dialog for one mode", 0, 1, 0x1, {0x110000, 0x110010, 0x110200}, 0x110000},
      {"a dialog of the standard modes", 0, 1, 0x10, {0x110000, 0x110010, 0x110200, 0x180000, 0x380000}, 0x110000},
      {"no grey", 0x80, 0, 0, {kAcd, 0x110000, 0x110010, 0x110200, 0x380000}, 0x110000},
      {"no colour", 0x800000, 0, 0, {0x110000, 0x110010, 0x110200, 0x180000}, 0x110000},
      {"nothing left", 0x800081, 0, 0, {0x110000, 0x110010, 0x110200}, 0x110000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tags.ModeLimit.UserSetLong(0, c.lLimit);
    m_driver->m_bInDialog = c.bInDialog;
    m_driver->m_dwDialogFlags = c.dwFlags;
    EXPECT_EQ(Choice(tags.ModeEx), c.values);
    EXPECT_EQ(ChoiceDefault(tags.ModeEx), c.lDefault);
  }
  m_driver->m_bInDialog = 0;
  m_driver->m_dwDialogFlags = 0;
  // A model that vetoes the detection offers none.
  tags.ModeLimit.UserSetLong(0, 0);
  m_driver->pM->m_ModeEx.alValue[0] = 1;
  EXPECT_EQ(Choice(tags.ModeEx).front(), 0x110000);
}

// A host whose profile withdraws colour detection (field 0x224) is offered neither the
// detection setting nor the detection mode.
TEST_F(ImageModeHostTest, AHostProfileWithoutDetectionOffersNeitherTheSettingNorTheMode) {
  HostProfile({{"NoDetectPageType", "1"}});
  PelmoTagSetC& tags = Open();
  EXPECT_FALSE(tags.DetectPageType.IsAvailable());
  EXPECT_EQ(Choice(tags.ModeEx), (std::vector<int32_t>{0x110000, 0x110010, 0x110200, 0x180000, 0x380000}));
  EXPECT_EQ(ChoiceDefault(tags.ModeEx), 0x110000);
  HostSet(0x16A0, 1);
  EXPECT_EQ(tags.DetectPageType.GetLong(0), 0) << "the host cannot turn it on";
}

TEST_F(ImageModeHostTest, ASetReachesTheSettingsAndReadsBack) {
  PelmoTagSetC& tags = Open();
  const struct {
    const char* what;
    int32_t lValue;
    int32_t lSamples, lBits;
    const char* pszDither;  // null: not bitonal
    int32_t lTextEx, lTextMode;
    const char* pszText;
  } cases[] = {
      {"Advanced Text Enhancement II", 0x110200, 1, 1, "None", 1, 3, "Advanced Text Enhancement II"},
      {"second halftone", 0x110010, 1, 1, "Error Diffusion", 0, 0, "Error Diffusion"},
      {"black and white", 0x110000, 1, 1, "None", 0, 0, "Black and White"},
      {"grey", 0x180000, 1, 8, nullptr, 0, 0, "256-level Gray"},
      {"colour", 0x380000, 3, 8, nullptr, 0, 0, "24-bit Color"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tags.ModeEx.SetLong(0, c.lValue);
    EXPECT_EQ(m_driver->GetWindowValue(), 0);
    EXPECT_EQ(InWindows(tags.SamplesPerPixel), std::vector<int32_t>(4, c.lSamples));
    EXPECT_EQ(InWindows(tags.BitsPerSample), std::vector<int32_t>(4, c.lBits));
    EXPECT_EQ(tags.DetectPageType.GetLong(0), 0);
    if (c.pszDither) {
      EXPECT_EQ(DitherIn(1), c.pszDither);
      EXPECT_EQ(DitherIn(-2), c.pszDither);
      EXPECT_EQ(tags.FilterTextEnhancedEx.UserGetLong(0), c.lTextEx);
      if (c.lTextEx) {
        EXPECT_EQ(tags.FilterTextEnhancedMode.GetLong(0), c.lTextMode);
      }
      // The composite text-enhancement switch reads on while the switch is on with a mode other
      // than Hi-Speed.
      tags.FilterTextEnhanced.UserSetLong(0, c.lTextEx);
    }
    EXPECT_EQ(tags.ModeEx.GetLong(0), c.lValue);
    EXPECT_STREQ(tags.ModeEx.ModeExText(c.lValue), c.pszText);
  }
  EXPECT_STREQ(tags.ModeEx.ModeExText(kAcd), "Auto Color Detection");
  // The choice's entries carry the same texts.
  EXPECT_STREQ(tags.ModeEx.GetChoiceText(2, 0), "Error Diffusion");
}

TEST_F(ImageModeHostTest, AutomaticColourDetectionScansTwoWindowsASide) {
  PelmoTagSetC& tags = Open();
  tags.ModeEx.SetLong(0, kAcd);
  EXPECT_EQ(m_driver->GetWindowValue(), 0);
  EXPECT_EQ(tags.WindowCountFront.UserGetLong(0), 2);
  EXPECT_EQ(tags.WindowCountBack.UserGetLong(0), 2);
  // The host still reads one window a side: the counts are fixed.
  EXPECT_EQ(HostGet(0x6AC), 1);
  EXPECT_EQ(HostGet(0x6AB), 1);
  // Colour in windows 1 and -1, black and white in 2 and -2, page-type detection in all four.
  EXPECT_EQ(InWindows(tags.SamplesPerPixel), (std::vector<int32_t>{1, 3, 3, 1}));
  EXPECT_EQ(InWindows(tags.BitsPerSample), (std::vector<int32_t>{1, 8, 8, 1}));
  EXPECT_EQ(InWindows(tags.DetectPageType), (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_EQ(tags.ModeEx.GetLong(0), kAcd);
  // The black-and-white windows offer one sample of one bit only.
  m_driver->SelectWindowValue(2);
  EXPECT_EQ(Choice(tags.SamplesPerPixel), std::vector<int32_t>{1});
  EXPECT_EQ(Choice(tags.BitsPerSample), std::vector<int32_t>{1});
  m_driver->SelectWindowValue(0);

  // Back to one window a side.
  tags.ModeEx.SetLong(0, 0x380000);
  EXPECT_EQ(tags.WindowCountFront.UserGetLong(0), 1);
  EXPECT_EQ(tags.DetectPageType.GetLong(0), 0);
  EXPECT_EQ(InWindows(tags.SamplesPerPixel), std::vector<int32_t>(4, 3));
  EXPECT_EQ(tags.ModeEx.GetLong(0), 0x380000);
}

TEST_F(ImageModeHostTest, ASetThatFailsPutsTheFlagAndThePanelNoticesBack) {
  PelmoTagSetC& tags = Open();
  tags.ModeEx.SetLong(0, 0x380000);
  const int32_t lPanelNotify = m_driver->m_bPanelNotify.load();
  // The 16th halftone does not exist: the Dither set fails midway.
  EXPECT_THROW(tags.ModeEx.SetLong(0, 0x1100F0), int32_t);
  EXPECT_EQ(m_driver->m_bPanelNotify.load(), lPanelNotify);
  // The settings are read again, not the value of the failed set.
  EXPECT_EQ(tags.ModeEx.GetLong(0), 0x110000);
  tags.ModeEx.SetLong(0, 0x180000);
  EXPECT_EQ(tags.ModeEx.GetLong(0), 0x180000);
}

TEST_F(ImageModeHostTest, TheBinaryModeOfDetectionGoesToItsWindows) {
  PelmoTagSetC& tags = Open();
  EXPECT_EQ(Choice(tags.ACDBinaryMode), (std::vector<int32_t>{0x110000, 0x110010, 0x110200}));
  EXPECT_STREQ(tags.ACDBinaryMode.GetChoiceText(0, 0), "Black and White");
  EXPECT_STREQ(tags.ACDBinaryMode.GetChoiceText(1, 0), "Error Diffusion");
  EXPECT_STREQ(tags.ACDBinaryMode.GetChoiceText(2, 0), "Advanced Text Enhancement II");

  tags.ModeEx.SetLong(0, kAcd);
  EXPECT_TRUE(tags.ACDBinaryMode.IsAvailable());
  tags.ACDBinaryMode.SetLong(0, 0x110010);
  EXPECT_EQ(m_driver->GetWindowValue(), 0);
  EXPECT_EQ(DitherIn(2), "Error Diffusion");
  EXPECT_EQ(DitherIn(-2), "Error Diffusion");
  EXPECT_EQ(tags.ACDBinaryMode.GetLong(0), 0x110010);
  // Grey in a detection window makes it unavailable.
  m_driver->SelectWindowValue(-1);
  tags.SamplesPerPixel.UserSetLong(0, 1);
  m_driver->SelectWindowValue(0);
  EXPECT_FALSE(tags.ACDBinaryMode.IsAvailable());

  // Without detection window 2 is colour: no binary mode (the host then reads the default).
  tags.ModeEx.SetLong(0, 0x380000);
  EXPECT_TRUE(tags.ACDBinaryMode.IsAvailable());
  EXPECT_EQ(tags.ACDBinaryMode.UserGetLong(0), 0);
}

TEST_F(ImageModeHostTest, DetectionBrightnessAndContrastAreTheBinaryWindowsTextEnhancement) {
  PelmoTagSetC& tags = Open();
  tags.ModeEx.SetLong(0, kAcd);
  // The levels are those of text enhancement, which the black-and-white windows have only with a
  // text-enhancement binary mode (on this model its switch is their BrightnessAuto).
  tags.ACDBinaryMode.SetLong(0, 0x110200);
  EXPECT_EQ(tags.ACDBinaryMode.GetLong(0), 0x110200);
  EXPECT_TRUE(tags.ACDBrightness.IsAvailable());
  m_driver->SelectWindowValue(1);
  tags.ACDBrightness.SetLong(0, 90);
  tags.ACDContrast.SetLong(0, 3);
  EXPECT_EQ(m_driver->GetWindowValue(), 1);
  m_driver->SelectWindowValue(0);
  EXPECT_EQ(tags.ACDBrightness.GetLong(0), 90);
  EXPECT_EQ(tags.ACDContrast.GetLong(0), 3);
  EXPECT_EQ(m_driver->GetWindowValue(), 0);
}

}  // namespace
