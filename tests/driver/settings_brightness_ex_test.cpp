// The brightness and contrast in force (BrightnessEx, ContrastEx), the aliases FilterAsc and
// TwainBrightness, and the brightness and contrast settings on the scan panel.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/base/ZonCodes.h"
#include "object_zonmain_fixture.h"
#include "platform/timeapi.h"
#include "tagcatalog_fakes.h"

namespace {

class BrightnessExHostTest : public km::test::ZonMainDriverTest {
 protected:
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    km::platform::SetTestClock({0, 10000, 0});
  }
  void TearDown() override {
    ZonMainDriverTest::TearDown();
    km::platform::ClearTestClock();
  }
  PelmoTagSetC& Open() {
    m_handle = OpenDriver();
    m_driver = DriverOf(m_handle);
    // What the start looks up: the Window selector and the image format the kit reads.
    PelmoTagSetC& tags = m_driver->Tags();
    m_driver->m_pTagWindow = &tags.Window;
    m_driver->m_pStdTags[StdTagSamplesPerPixel] = &tags.SamplesPerPixel;
    m_driver->m_pStdTags[StdTagBitsPerSample] = &tags.BitsPerSample;
    tags.SamplesPerPixel.UserSetLong(0, 1);
    tags.BitsPerSample.UserSetLong(0, 1);
    return tags;
  }

  PelmoDriverC* m_driver = nullptr;
};

TEST_F(BrightnessExHostTest, TheTargetIsChosenAgainOnlyAfter200Milliseconds) {
  PelmoTagSetC& tags = Open();
  auto& ex = tags.BrightnessEx;
  EXPECT_TRUE(ex.IsAvailable());
  EXPECT_EQ(ex.CurrentMode(), BrightnessExC::kManual);
  ex.SetLong(0, 77);
  EXPECT_EQ(tags.BrightnessManualFront.GetLong(0), 77);

  // Text enhancement on (mode 3): the manual target holds for 200 ms.
  tags.TextEnhanceBrightness.UserSetLong(0, 128);
  tags.FilterTextEnhancedEx.SetLong(0, 1);
  km::platform::AdvanceTestClock(200);
  EXPECT_TRUE(ex.IsAvailable());
  EXPECT_EQ(ex.CurrentMode(), BrightnessExC::kManual);
  // Text enhancement is automatic brightness here: the manual level shows its disabled value.
  EXPECT_EQ(ex.GetLong(0), tags.BrightnessManual.GetDisabledLong());
  km::platform::AdvanceTestClock(201);
  EXPECT_TRUE(ex.IsAvailable());
  EXPECT_EQ(ex.CurrentMode(), BrightnessExC::kTextEnhanced);
  EXPECT_EQ(ex.GetLong(0), 128);
  ex.SetLong(0, 150);
  EXPECT_EQ(tags.TextEnhanceBrightness.GetLong(0), 150);
  EXPECT_EQ(tags.BrightnessManualFront.UserGetLong(0), 77);

  // A model that does automatic brightness, with it on: the AE level.
  m_driver->pM->m_AutoBrightness.bEnabled = 1;
  km::platform::AdvanceTestClock(201);
  ex.IsAvailable();
  EXPECT_EQ(ex.CurrentMode(), BrightnessExC::kAutoExposure);
  // The panel's notices are switched on again after every set.
  EXPECT_EQ(m_driver->m_bPanelNotify.load(), 1);
}

TEST_F(BrightnessExHostTest, DuringThePanelsPrescanTheManualTargetsAreTheHostsTags) {
  PelmoTagSetC& tags = Open();
  tags.BrightnessEx.IsAvailable();
  m_driver->pM->m_bPanelPrescan = true;
  tags.BrightnessEx.SetLong(0, 60);
  EXPECT_EQ(HostGet(TAG_BRIGHTNESS), 60);
  tags.ContrastEx.SetLong(0, 5);
  EXPECT_EQ(HostGet(TAG_CONTRAST), 5);
  m_driver->pM->m_bPanelPrescan = false;
  tags.ContrastEx.SetLong(0, 3);
  EXPECT_EQ(tags.ContrastManualUser.GetLong(0), 3);
  EXPECT_EQ(HostGet(TAG_CONTRAST), 5);
}

TEST_F(BrightnessExHostTest, ContrastExFollowsTheTextPathAndShowsAutoWhileUnavailable) {
  PelmoTagSetC& tags = Open();
  tags.FilterTextEnhancedEx.SetLong(0, 1);  // mode 3, this model's only one
  tags.ContrastEx.SetLong(0, 200);
  EXPECT_EQ(tags.TextEnhanceContrast.GetLong(0), 200);
  EXPECT_EQ(tags.ContrastEx.GetLong(0), 200);
  tags.FilterTextEnhancedEx.SetLong(0, 0);
  tags.ContrastEx.SetLong(0, 6);
  EXPECT_EQ(tags.ContrastManualUser.GetLong(0), 6);
  EXPECT_STREQ(tags.ContrastEx.GetValueText(0, 0), "6");
  // With a gamma the manual contrast is not offered.
  tags.Gamma.UserSetLong(0, 1);
  EXPECT_STREQ(tags.ContrastEx.GetValueText(0, 0), "Auto");
}

TEST_F(BrightnessExHostTest, AliasesOfTheManualAndAutomaticBrightness) {
  PelmoTagSetC& tags = Open();
  // FilterAsc is not this model's: unavailable, it reads 0 whatever BrightnessAuto holds.
  EXPECT_FALSE(tags.FilterAsc.IsPublic());
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, km::test::TagParam(TAG_BRIGHTNESS), static_cast<uint32_t>(-3)), 0);
  EXPECT_FALSE(tags.FilterAsc.IsAvailable());
  EXPECT_EQ(HostGet(0x141D), 0);
  // Its own accessors are BrightnessAuto's.
  EXPECT_EQ(tags.FilterAsc.UserGetLong(0), 1);
  tags.FilterAsc.UserSetLong(0, 0);
  EXPECT_NE(HostGet(TAG_BRIGHTNESS), -3);

  // TwainBrightness: 0 stands for the lowest level 1, fractions are cut.
  auto& twain = tags.TwainBrightness;
  twain.SetRational(0, SDKRatC(0));
  EXPECT_EQ(HostGet(TAG_BRIGHTNESS), 1);
  EXPECT_TRUE(twain.GetRational(0) == SDKRatC(0));
  twain.UserSetRational(0, SDKRatC(155, 2));
  EXPECT_EQ(HostGet(TAG_BRIGHTNESS), 77);
  // A level set elsewhere is what it reads.
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, km::test::TagParam(TAG_BRIGHTNESS), 90), 0);
  EXPECT_TRUE(twain.GetRational(0) == SDKRatC(90));
  // No set while the manual level is not available.
  tags.Gamma.UserSetLong(0, 1);
  twain.UserSetRational(0, SDKRatC(50));
  tags.Gamma.UserSetLong(0, 0);
  EXPECT_EQ(HostGet(TAG_BRIGHTNESS), 90);
}

// ---- Without the driver's own panel switch ----

// A catalogue driver whose spreading sets fail, during a prescan, keeping a panel switch.
class QuietPanelDriverC : public catalogtest::CatalogDriverC {
 public:
  QuietPanelDriverC() {
    InitializeMembers();
    // The kit's brightness values a start reads from the definitions, which the manual target's
    // choices are made of.
    m_lBrightness[0] = 1;
    m_lBrightness[1] = 255;
    m_lBrightness[3] = 128;
  }
  void TagApplyToWindowsLong(SDKTagBaseC&, int32_t, int32_t, int32_t) override { throw ZON_ERR_PARAM; }
  bool IsPanelPrescanRunning() override { return true; }
  int32_t ExchangePanelNotify(int32_t lValue) override {
    exchanges.push_back(lValue);
    return std::exchange(notify, lValue);
  }
  int32_t notify = 1;
  std::vector<int32_t> exchanges;
};

TEST(BrightnessExPanel, TheSwitchIsPutBackWhenTheTargetFails) {
  QuietPanelDriverC driver;
  EXPECT_THROW(driver.tags.BrightnessEx.UserSetLong(0, 60), int32_t);
  EXPECT_EQ(driver.notify, 1);
  EXPECT_EQ(driver.exchanges, (std::vector<int32_t>{0, 1}));
}

TEST(BrightnessExPanel, TheSixBrightnessAndContrastTagsHideOnPanelKinds2And8) {
  catalogtest::CatalogDriverC driver;
  driver.InitializeMembers();
  PelmoTagSetC& tags = driver.tags;
  struct Tag {
    const char* name;
    bool (*onPanel)(PelmoTagSetC&);
    bool (*available)(PelmoTagSetC&);
  };
  const Tag sixTags[] = {
      {"Brightness", [](PelmoTagSetC& t) { return t.Brightness.IsAvailableOnPanel(); },
       [](PelmoTagSetC& t) { return t.Brightness.IsAvailable(); }},
      {"BrightnessAuto", [](PelmoTagSetC& t) { return t.BrightnessAuto.IsAvailableOnPanel(); },
       [](PelmoTagSetC& t) { return t.BrightnessAuto.IsAvailable(); }},
      {"BrightnessManual", [](PelmoTagSetC& t) { return t.BrightnessManual.IsAvailableOnPanel(); },
       [](PelmoTagSetC& t) { return t.BrightnessManual.IsAvailable(); }},
      {"Contrast", [](PelmoTagSetC& t) { return t.Contrast.IsAvailableOnPanel(); },
       [](PelmoTagSetC& t) { return t.Contrast.IsAvailable(); }},
      {"ContrastAuto", [](PelmoTagSetC& t) { return t.ContrastAuto.IsAvailableOnPanel(); },
       [](PelmoTagSetC& t) { return t.ContrastAuto.IsAvailable(); }},
      {"ContrastManual", [](PelmoTagSetC& t) { return t.ContrastManual.IsAvailableOnPanel(); },
       [](PelmoTagSetC& t) { return t.ContrastManual.IsAvailable(); }},
  };
  for (const Tag& t : sixTags) {
    for (int32_t kind : {0, 1, 2, 4, 8}) {
      SCOPED_TRACE(testing::Message() << t.name << " kind " << kind);
      driver.panelKind = kind;
      EXPECT_EQ(t.onPanel(tags), kind == 2 || kind == 8 ? false : t.available(tags));
    }
  }
}

}  // namespace
