// The text-enhancement settings: the switch that is BrightnessAuto on this model, the mode and
// the dialog's control over both, and the levels that hold while text enhancement is on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"
#include "tagcatalog_fakes.h"

namespace {

constexpr uint16_t kTagTextEnhancedEx = 0x1310;

class TextEnhancementHostTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoTagSetC& Open() {
    m_handle = OpenDriver();
    m_driver = DriverOf(m_handle);
    // What the start looks up: the Window selector and the image format the kit reads.
    m_driver->m_pTagWindow = &m_driver->Tags().Window;
    m_driver->m_pStdTags[StdTagSamplesPerPixel] = &m_driver->Tags().SamplesPerPixel;
    m_driver->m_pStdTags[StdTagBitsPerSample] = &m_driver->Tags().BitsPerSample;
    Format(1, 1);
    return m_driver->Tags();
  }
  void Format(int32_t lSamples, int32_t lBits) {
    m_driver->Tags().SamplesPerPixel.UserSetLong(0, lSamples);
    m_driver->Tags().BitsPerSample.UserSetLong(0, lBits);
  }
  // Stores a value of a per-window setting in the common values and every window, past its
  // choice.
  void StoreInEveryWindow(SDKTagLongC& tag, int32_t lValue) {
    for (int32_t w : {0, -2, -1, 1, 2}) {
      m_driver->SelectWindowValue(w);
      tag.UserSetLong(0, lValue);
    }
    m_driver->SelectWindowValue(0);
  }

  PelmoDriverC* m_driver = nullptr;
};

TEST_F(TextEnhancementHostTest, TheSwitchIsAutomaticBrightnessOnThisModel) {
  PelmoTagSetC& tags = Open();
  EXPECT_FALSE(tags.FilterTextEnhancedEx.IsPublic());
  ASSERT_EQ(HostSet(kTagTextEnhancedEx, 1), 0);
  EXPECT_EQ(StoredPerWindow(tags.BrightnessAuto), (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_EQ(HostGet(kTagTextEnhancedEx), 1);
  EXPECT_EQ(HostGet(TAG_BRIGHTNESS), -3);
  // Automatic brightness switched off through the host's Brightness turns text enhancement off.
  ASSERT_EQ(HostSet(TAG_BRIGHTNESS, 40), 0);
  EXPECT_EQ(HostGet(kTagTextEnhancedEx), 0);
}

TEST_F(TextEnhancementHostTest, TheDialogsControlSwitchesAndSelects) {
  PelmoTagSetC& tags = Open();
  auto& dialog = tags.FilterTextEnhancedModeDlg;
  EXPECT_EQ(dialog.GetLong(0), -1);
  dialog.SetLong(0, 3);
  EXPECT_EQ(tags.FilterTextEnhancedEx.GetLong(0), 1);
  EXPECT_EQ(tags.BrightnessAuto.GetLong(0), 1);
  EXPECT_EQ(tags.FilterTextEnhancedMode.GetLong(0), 3);
  EXPECT_EQ(tags.FilterTextEnhanced.GetLong(0), 1);
  EXPECT_EQ(dialog.GetLong(0), 3);
  dialog.SetLong(0, -1);
  EXPECT_EQ(tags.FilterTextEnhancedEx.GetLong(0), 0);
  EXPECT_EQ(tags.FilterTextEnhancedMode.GetLong(0), 3) << "the mode is kept";
  EXPECT_EQ(dialog.GetLong(0), -1);
  EXPECT_EQ(tags.FilterTextEnhanced.GetLong(0), 0);
}

TEST_F(TextEnhancementHostTest, TheDerivedSwitchIsOffInTheHiSpeedMode) {
  PelmoTagSetC& tags = Open();
  // A model that offers its default mode 1 and the Hi-Speed mode beside mode 3.
  for (BYTE& offered : m_driver->pM->m_abTextEnhancedMode) offered = 1;
  tags.FilterTextEnhancedEx.SetLong(0, 1);
  tags.FilterTextEnhancedMode.SetLong(0, 2);
  EXPECT_EQ(tags.FilterTextEnhanced.GetLong(0), 0);
  tags.FilterTextEnhanced.SetLong(0, 1);
  EXPECT_EQ(tags.FilterTextEnhancedMode.GetLong(0), 1) << "the default mode first";
  EXPECT_EQ(tags.FilterTextEnhanced.GetLong(0), 1);
  // A stored 4 reads 3.
  tags.FilterTextEnhancedMode.UserSetLong(0, 4);
  EXPECT_EQ(tags.FilterTextEnhancedMode.UserGetLong(0), 3);
}

TEST_F(TextEnhancementHostTest, TheLevelsFollowTheModeAndTheGamma) {
  PelmoTagSetC& tags = Open();
  // A model with every mode (this one offers 3 only, and a mode read is one of its choices).
  for (BYTE& offered : m_driver->pM->m_abTextEnhancedMode) offered = 1;
  const struct {
    int32_t lSwitch, lMode, lGamma;
    bool bBrightness, bContrast;
  } cases[] = {
      {0, 3, 0, false, false}, {1, 1, 0, true, false}, {1, 2, 0, true, true}, {1, 3, 0, true, true},
      {1, 4, 0, true, true},   {1, 1, 1, false, false}, {1, 2, 1, false, false}, {1, 3, 1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "switch " << c.lSwitch << " mode " << c.lMode << " gamma " << c.lGamma);
    tags.FilterTextEnhancedEx.SetLong(0, c.lSwitch);
    StoreInEveryWindow(tags.FilterTextEnhancedMode, c.lMode);
    tags.Gamma.UserSetLong(0, c.lGamma);
    EXPECT_EQ(tags.TextEnhanceBrightness.IsAvailable(), c.bBrightness);
    EXPECT_EQ(tags.TextEnhanceContrast.IsAvailable(), c.bContrast);
  }
  tags.Gamma.UserSetLong(0, 0);
  // Unavailable levels read their middle.
  tags.FilterTextEnhancedEx.SetLong(0, 0);
  EXPECT_EQ(tags.TextEnhanceBrightness.GetLong(0), 128);
  EXPECT_EQ(tags.TextEnhanceContrast.GetLong(0), 128);
}

TEST_F(TextEnhancementHostTest, TheScannerTakesTheBrightnessOfModeOneFrom50ToMinus50) {
  PelmoTagSetC& tags = Open();
  for (BYTE& offered : m_driver->pM->m_abTextEnhancedMode) offered = 1;
  tags.FilterTextEnhancedEx.SetLong(0, 1);
  const struct {
    int32_t lMode, lLevel, lScan;
  } cases[] = {{1, 1, 50}, {1, 2, 50}, {1, 128, 0}, {1, 255, -50}, {3, 1, 1}, {3, 255, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.lMode << " level " << c.lLevel);
    StoreInEveryWindow(tags.FilterTextEnhancedMode, c.lMode);
    tags.TextEnhanceBrightness.UserSetLong(0, c.lLevel);
    EXPECT_EQ(tags.TextEnhanceBrightness.GetScanValue(), c.lScan);
  }
  tags.TextEnhanceContrast.UserSetLong(0, 77);
  EXPECT_EQ(tags.TextEnhanceContrast.GetScanValue(), 77);
}

// ---- Lists and notices from the model's record alone ----

TEST(TextEnhancementModes, ListsFollowTheModelsModes) {
  const struct {
    BYTE bDefault, bHiSpeed, bAte2;
    std::vector<int32_t> modes, dialog;
  } cases[] = {
      {0, 0, 1, {3}, {-1, 3}},  // this model
      {1, 1, 1, {1, 2, 3}, {-1, 1, 3, 2}},
      {0, 1, 0, {2}, {-1, 2}},
      {0, 0, 0, {1}, {-1}},  // only the default mode, which the dialog does not list
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.bDefault) << int(c.bHiSpeed) << int(c.bAte2));
    catalogtest::CatalogDriverC driver;
    driver.InitializeMembers();
    driver.record.m_alTextEnhanceValues[0] = 1;
    const BYTE flags[3] = {c.bDefault, c.bHiSpeed, c.bAte2};
    for (int i = 0; i < 3; ++i) driver.record.m_abTextEnhancedMode[i] = flags[i];
    auto values = [](SDKTagBaseC& tag) {
      SDKChoiceHolderC holder;
      tag.GetChoice(holder);
      std::vector<int32_t> list;
      for (int32_t i = 0; i < holder->GetCount(); ++i) list.push_back(holder->GetLong(i));
      return list;
    };
    EXPECT_EQ(values(driver.tags.FilterTextEnhancedMode), c.modes);
    EXPECT_EQ(values(driver.tags.FilterTextEnhancedModeDlg), c.dialog);
  }
  catalogtest::CatalogDriverC driver;
  driver.InitializeMembers();
  driver.record.m_abTextEnhancedMode[2] = 1;
  // The hard variant: offered with the first and third text-mode flag, read as itself only with
  // all three; the dialog does not list it.
  driver.record.m_abTextModeFlags[0] = driver.record.m_abTextModeFlags[2] = 1;
  SDKChoiceHolderC hard;
  driver.tags.FilterTextEnhancedMode.GetChoice(hard);
  ASSERT_EQ(hard->GetCount(), 2);
  EXPECT_EQ(hard->GetLong(1), 4);
  driver.tags.FilterTextEnhancedMode.UserSetLong(0, 4);
  EXPECT_EQ(driver.tags.FilterTextEnhancedMode.UserGetLong(0), 3);
  driver.record.m_abTextModeFlags[1] = 1;
  EXPECT_EQ(driver.tags.FilterTextEnhancedMode.UserGetLong(0), 4);
  SDKChoiceHolderC dialog;
  driver.tags.FilterTextEnhancedModeDlg.GetChoice(dialog);
  EXPECT_EQ(dialog->GetCount(), 2);
  for (BYTE& flag : driver.record.m_abTextModeFlags) flag = 0;
  EXPECT_STREQ(driver.tags.FilterTextEnhancedMode.GetChoiceText(0, 0), "Advanced Text Enhancement II");
  EXPECT_STREQ(driver.tags.FilterTextEnhancedModeDlg.GetChoiceText(0, 0), "None");
  EXPECT_STREQ(driver.tags.FilterTextEnhancedModeDlg.GetChoiceText(1, 0), "Advanced Text Enhancement II");
}

TEST(TextEnhancementNotices, TheSwitchTellsThePanelOfBothLevelsOnEverySet) {
  catalogtest::CatalogDriverC driver;
  driver.InitializeMembers();
  const std::vector<catalogtest::PanelNotice> both = {{TAG_BRIGHTNESS, 23}, {TAG_CONTRAST, 23}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    driver.panel.clear();
    driver.applied.clear();
    driver.tags.FilterTextEnhancedEx.UserSetLong(0, 1);
    EXPECT_EQ(driver.panel, both);
    // BrightnessAuto is set through its member, for every window.
    ASSERT_EQ(driver.applied.size(), 1u);
    EXPECT_EQ(driver.applied[0].pTag, &driver.tags.BrightnessAuto);
    EXPECT_EQ(driver.applied[0].lValue, 1);
  }
  // A model with automatic brightness keeps the switch apart.
  driver.record.m_AutoBrightness.bEnabled = 1;
  driver.applied.clear();
  driver.tags.FilterTextEnhancedEx.UserSetLong(0, 1);
  EXPECT_TRUE(driver.applied.empty());
  EXPECT_EQ(driver.tags.FilterTextEnhancedEx.UserGetLong(0), 1);
}

TEST(TextEnhancementNotices, ALevelChangeClearsThePresetAndTellsThePanel) {
  catalogtest::CatalogDriverC driver;
  driver.InitializeMembers();
  // Text enhancement on in mode 3 (a switch of its own where the model does automatic brightness).
  driver.record.m_AutoBrightness.bEnabled = 1;
  driver.record.m_TextEnhanced.bEnabled = 1;
  driver.record.m_abTextEnhancedMode[2] = 1;
  driver.tags.FilterTextEnhancedEx.UserSetLong(0, 1);
  driver.tags.FilterTextEnhancedMode.UserSetLong(0, 3);
  struct Level {
    SDKTagLongC& tag;
    uint16_t wPanel;
  };
  for (const Level& l : {Level{driver.tags.TextEnhanceBrightness, TAG_BRIGHTNESS},
                         Level{driver.tags.TextEnhanceContrast, TAG_CONTRAST}}) {
    SCOPED_TRACE(l.tag.GetName());
    l.tag.UserSetLong(0, 128);
    driver.panel.clear();
    const int before = driver.settingChanges;
    l.tag.UserSetLong(0, 129);
    EXPECT_EQ(driver.settingChanges, before + 1);
    EXPECT_EQ(driver.panel, (std::vector<catalogtest::PanelNotice>{{l.wPanel, 23}}));
    l.tag.UserSetLong(0, 129);
    EXPECT_EQ(driver.settingChanges, before + 1);
    EXPECT_EQ(driver.panel.size(), 1u);
  }
}

}  // namespace
