// Moire reduction, the speed-or-quality switch, bleed-through and background
// removal, the TWAIN transparency switch, the remaining text-enhancement settings, Gamma and the
// host profile's JPEG rule of Compression.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "object_zonmain_fixture.h"
#include "platform/threads.h"
#include "tagcatalog_fakes.h"

namespace {

class ImageQualityHostTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoTagSetC& Open() {
    m_handle = OpenDriver();
    m_driver = DriverOf(m_handle);
    LookUpStandardTags(*m_driver);
    PrepareTags(m_driver);
    return m_driver->Tags();
  }
  void Resolution(int32_t lX, int32_t lY) {
    PelmoTagSetC& tags = m_driver->Tags();
    tags.XResolution.SetRational(0, SDKRatC(lX));
    tags.YResolution.SetRational(0, SDKRatC(lY));
    ASSERT_EQ(tags.XResolution.GetRational(0).ToLong(), lX);
    ASSERT_EQ(tags.YResolution.GetRational(0).ToLong(), lY);
  }
  // The More settings dialog runs (or not).
  void MoreDialog(bool bOpen) {
    m_driver->m_bInDialog = bOpen ? 1 : 0;
    m_driver->pM->m_iDialogKind = bOpen ? 2 : 0;
    SDKReadMemoC::StateChanged();
  }
  // Text enhancement in the model's mode (3) on a black-and-white image.
  void TextEnhancement(bool bOn) { m_driver->Tags().FilterTextEnhancedEx.SetLong(0, bOn ? 1 : 0); }

  PelmoDriverC* m_driver = nullptr;
};

std::vector<int32_t> QualityChoiceValues(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  std::vector<int32_t> values;
  for (int32_t i = 0; i < holder->GetCount(); ++i) values.push_back(holder->GetLong(i));
  return values;
}

std::vector<std::string> QualityChoiceTexts(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  std::vector<std::string> texts;
  for (int32_t i = 0; i < holder->GetCount(); ++i) texts.emplace_back(tag.GetChoiceText(i, 0));
  return texts;
}

TEST_F(ImageQualityHostTest, MoireReductionFollowsTheWorkingResolutions) {
  PelmoTagSetC& tags = Open();
  const struct {
    int32_t x;
    int32_t y;
    bool more;
    bool available;
    std::vector<int32_t> choices;
  } cases[] = {
      {300, 300, false, true, {1, 3}},   // no high-speed reduction at exactly 300 dpi
      {200, 200, false, true, {1, 2, 3}},
      {300, 300, true, true, {1, 2, 3}},
      {400, 400, false, false, {1}},     // beyond the limit: the disabled value alone
      {400, 400, true, true, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "x" + std::to_string(c.y) + (c.more ? " More" : ""));
    MoreDialog(false);
    Resolution(c.x, c.y);
    MoreDialog(c.more);
    EXPECT_EQ(tags.TagMoireRemove.IsAvailable(), c.available);
    EXPECT_EQ(QualityChoiceValues(tags.TagMoireRemove), c.choices);
  }
  MoreDialog(false);
  Resolution(200, 200);
  EXPECT_EQ(QualityChoiceTexts(tags.TagMoireRemove),
            (std::vector<std::string>{"None", "High Speed Moire Reduction", "High Quality Moire Reduction"}));
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, km::test::TagParam(0x105D), 2), 0);
  EXPECT_EQ(HostGet(0x105D), 2);
  // Unavailable, it reads 1 whatever is stored.
  Resolution(400, 400);
  EXPECT_EQ(HostGet(0x105D), 1);
}

TEST_F(ImageQualityHostTest, ImageQualityIsOnlyForTheModelsThatHaveIt) {
  PelmoTagSetC& tags = Open();
  Resolution(300, 300);
  tags.TagMoireRemove.SetLong(0, 3);
  // This model has no speed-or-quality switch: 0, whatever moire reduction does.
  EXPECT_FALSE(tags.TagImageQuality.IsAvailable());
  EXPECT_EQ(HostGet(0x1281), 0);

  m_driver->pM->m_abImageFeatures[4] = 1;
  SDKReadMemoC::StateChanged();
  // Below 400 dpi it is not offered, and follows the moire reduction's quality.
  EXPECT_FALSE(tags.TagImageQuality.IsAvailable());
  EXPECT_EQ(HostGet(0x1281), 1);
  tags.TagMoireRemove.SetLong(0, 1);
  EXPECT_EQ(HostGet(0x1281), 0);
  // From 400 dpi on it is the user's.
  Resolution(400, 400);
  EXPECT_TRUE(tags.TagImageQuality.IsAvailable());
  EXPECT_EQ(QualityChoiceValues(tags.TagImageQuality), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(QualityChoiceTexts(tags.TagImageQuality), (std::vector<std::string>{"Speed priority", "Image quality priority"}));
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, km::test::TagParam(0x1281), 1), 0);
  EXPECT_EQ(HostGet(0x1281), 1);
}

TEST_F(ImageQualityHostTest, BackgroundRemovalAndItsLevel) {
  PelmoTagSetC& tags = Open();
  EXPECT_TRUE(tags.TransparentAndGroundColorRemoveEnable.IsAvailable());
  // The level waits for the removal.
  EXPECT_EQ(HostGet(0x77E), 0);
  EXPECT_FALSE(tags.TransparentAndGroundColorRemoveManual.IsAvailable());
  EXPECT_EQ(HostGet(0x77F), 4);
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, km::test::TagParam(0x77E), 1), 0);
  EXPECT_TRUE(tags.TransparentAndGroundColorRemoveManual.IsAvailable());
  EXPECT_EQ(QualityChoiceTexts(tags.TransparentAndGroundColorRemoveManual),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, km::test::TagParam(0x77F), 6), 0);
  EXPECT_EQ(HostGet(0x77F), 6);

  // Not with text enhancement on a black-and-white image.
  TextEnhancement(true);
  EXPECT_FALSE(tags.TransparentAndGroundColorRemoveEnable.IsAvailable());
  EXPECT_EQ(HostGet(0x77E), 0);
  TextEnhancement(false);
  // Not while the host's settings dialog runs with the group disabled.
  tags.DisableTags.SetLong(0, 0x20);
  EXPECT_TRUE(tags.TransparentAndGroundColorRemoveEnable.IsAvailable());
  m_driver->m_bInDialog = 1;
  EXPECT_FALSE(tags.TransparentAndGroundColorRemoveEnable.IsAvailable());
  m_driver->m_bInDialog = 0;
  EXPECT_EQ(HostGet(0x77E), 1);
  tags.DisableTags.SetLong(0, 0);

  // While a page is loaded or a batch runs, front and back set apart withhold it, on the host's
  // thread as well as the scan's.
  const DWORD owner = m_driver->m_dwOwnerThreadId;
  m_driver->m_dwOwnerThreadId = GetCurrentThreadId() + 1;
  const struct {
    bool scanning, pageLoaded, sidesAlike, available;
  } cases[] = {{false, false, false, true}, {true, false, false, false}, {true, false, true, true},
               {false, true, false, false}, {false, true, true, true}};
  for (const auto& c : cases) {
    m_driver->pM->m_bSideSettingsEqual = c.sidesAlike ? 1 : 0;
    m_driver->pM->m_bInPageLoaded = c.pageLoaded;
    m_driver->m_bScanning = c.scanning;
    SDKReadMemoC::StateChanged();
    EXPECT_EQ(tags.TransparentAndGroundColorRemoveEnable.IsAvailable(), c.available)
        << c.scanning << c.pageLoaded << c.sidesAlike;
    m_driver->m_bScanning = false;
    m_driver->pM->m_bInPageLoaded = false;
  }
  m_driver->m_dwOwnerThreadId = owner;
  SDKReadMemoC::StateChanged();
}

TEST_F(ImageQualityHostTest, TransparencyTypeIsATwainHostsSwitch) {
  PelmoTagSetC& tags = Open();
  EXPECT_FALSE(tags.TransparencyType.IsAvailable());
  EXPECT_EQ(HostGet(0x1280), 0);
  m_driver->pM->m_bTwainMode = 1;
  SDKReadMemoC::StateChanged();
  EXPECT_TRUE(tags.TransparencyType.IsAvailable());
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, km::test::TagParam(0x1280), 1), 0);
  EXPECT_EQ(HostGet(0x1280), 1);
  // Grey: only with automatic colour detection.
  tags.Mode.SetLong(0, 0x108);
  EXPECT_FALSE(tags.TransparencyType.IsAvailable());
  EXPECT_EQ(HostGet(0x1280), 0);
  // (The detection itself is offered here while the More settings are asked for: this front is grey.)
  m_driver->pM->m_bDetectPageType = 1;
  SDKReadMemoC::StateChanged();
  MoreDialog(true);
  tags.DetectPageType.UserSetLong(0, 1);
  EXPECT_TRUE(tags.TransparencyType.IsAvailable());
  MoreDialog(false);
}

TEST_F(ImageQualityHostTest, TextEnhancementsOtherSettings) {
  PelmoTagSetC& tags = Open();
  // This model has neither thin-line thickening nor the ASC filter.
  EXPECT_FALSE(tags.FilterIncreaseThinLine.IsAvailable());
  EXPECT_EQ(HostGet(0x141A), 0);
  EXPECT_FALSE(tags.FilterAscBrightness.IsAvailable());
  EXPECT_EQ(HostGet(0x73B), 0);
  EXPECT_FALSE(tags.FilterAscBrightness.IsPublic());
  m_driver->SetIgnoreAvailability(true);
  EXPECT_EQ(QualityChoiceValues(tags.FilterAscBrightness), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  m_driver->SetIgnoreAvailability(false);
  m_driver->pM->m_abImageFeatures[3] = 1;
  SDKReadMemoC::StateChanged();
  EXPECT_TRUE(tags.FilterIncreaseThinLine.IsAvailable());
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, km::test::TagParam(0x141A), 1), 0);
  EXPECT_EQ(HostGet(0x141A), 1);

  // The extended contrast is TextEnhanceContrast's face.
  EXPECT_FALSE(tags.TextEnhanceContrastExtended.IsAvailable());
  EXPECT_EQ(tags.TextEnhanceContrastExtended.GetLong(0), 128);
  TextEnhancement(true);
  tags.TextEnhanceContrastExtended.SetLong(0, 90);
  EXPECT_EQ(tags.TextEnhanceContrast.GetLong(0), 90);
  EXPECT_EQ(tags.TextEnhanceContrastExtended.GetLong(0), 90);
}

TEST_F(ImageQualityHostTest, TheHostProfileWithholdsJpeg) {
  const struct {
    const char* mode;
    bool withheld;
  } cases[] = {{"0", false}, {"1", true}, {"2", true}};  // 2: this driver can scan virtually
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    HostProfile({{"CompressionMode", c.mode}});
    PelmoTagSetC& tags = Open();
    EXPECT_EQ(tags.Compression.JpegWithheld(), c.withheld);
  }
  // Spread-size scanning withholds it too.
  HostProfile({{"CompressionMode", "0"}});
  PelmoTagSetC& spread = Open();
  m_driver->pM->m_abTransferFeatures[1] = m_driver->pM->m_bSpreadSize = 1;  // a model with the spread size
  SDKReadMemoC::StateChanged();
  spread.TagSpreadSize.UserSetLong(0, 1);
  EXPECT_TRUE(spread.Compression.JpegWithheld());
}

TEST(ImageQualityGamma, ChangesTellThePanelOfBrightnessAndContrast) {
  catalogtest::CatalogDriverC driver;
  driver.InitializeMembers();
  auto& gamma = driver.tags.Gamma;
  const std::vector<catalogtest::PanelNotice> both{{0x502, 23}, {0x501, 23}};
  gamma.UserSetLong(0, 1);
  EXPECT_EQ(driver.panel, both);
  EXPECT_EQ(driver.settingChanges, 1);
  // The same value again tells nobody.
  driver.panel.clear();
  gamma.UserSetLong(0, 1);
  EXPECT_TRUE(driver.panel.empty());
  EXPECT_EQ(driver.settingChanges, 1);
  // A restore that changes the value tells the panel, and leaves the preset selected.
  gamma.SaveValue();
  gamma.UserSetLong(0, 0);
  driver.panel.clear();
  gamma.RestoreValue();
  EXPECT_EQ(gamma.UserGetLong(0), 1);
  EXPECT_EQ(driver.panel, both);
  EXPECT_EQ(driver.settingChanges, 2);
  EXPECT_EQ(QualityChoiceTexts(gamma), (std::vector<std::string>{"Standard", "Custom"}));
}

}  // namespace
