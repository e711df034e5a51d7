// The per-side brightness and contrast settings, the user's contrast, and window 1's manual
// values copied back into the user's settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"
#include "tagcatalog_fakes.h"

namespace {

class SettingsBrightnessTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoTagSetC& Open() {
    PelmoDriverC* driver = DriverOf(OpenDriver());
    // What the start looks up for the tags: the Window selector.
    driver->m_pTagWindow = &driver->Tags().Member(TagMember::Window);
    // The model the start finds: its section of the definitions.
    driver->m_nModel = km::driver::kModelSection;
    m_driver = driver;
    return driver->Tags();
  }
  PelmoDriverC* m_driver = nullptr;
};

TEST_F(SettingsBrightnessTest, SideBrightnessTakesPresetsAndAutomatic) {
  PelmoTagSetC& tags = Open();
  const struct {
    int32_t set;
    int32_t manual;
  } cases[] = {{-2, 160}, {-1, 128}, {0, 96}, {200, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    tags.BrightnessAutoFront.SetLong(0, 1);
    tags.BrightnessFront.SetLong(0, c.set);
    EXPECT_EQ(tags.BrightnessManualFront.GetLong(0), c.manual);
    EXPECT_EQ(tags.BrightnessAutoFront.GetLong(0), 0);
    EXPECT_EQ(tags.BrightnessFront.GetLong(0), c.manual);
  }
  // Automatic keeps the manual level.
  tags.BrightnessFront.SetLong(0, -3);
  EXPECT_EQ(tags.BrightnessAutoFront.GetLong(0), 1);
  EXPECT_EQ(tags.BrightnessManualFront.GetLong(0), 200);
  EXPECT_EQ(tags.BrightnessFront.GetLong(0), -3);

  // The back side works on its own copies.
  tags.BrightnessBackEnabled.SetLong(0, 1);
  tags.BrightnessBack.SetLong(0, -2);
  EXPECT_EQ(tags.BrightnessManualBack.GetLong(0), 160);
  EXPECT_EQ(tags.BrightnessAutoBack.GetLong(0), 0);
  EXPECT_EQ(tags.BrightnessFront.GetLong(0), -3);
}

TEST_F(SettingsBrightnessTest, SideAndUserContrastTakeZeroAsAutomatic) {
  PelmoTagSetC& tags = Open();
  tags.ContrastBackEnabled.SetLong(0, 1);
  struct Side {
    SDKTagBaseC& composite;
    SDKTagBaseC& automatic;
    SDKTagBaseC& manual;
    // The sides' switches offer what ContrastAuto offers: no automatic contrast while the model
    // has a manual one for the image.
    int32_t lAutomaticAfterZero;
  };
  for (const Side& s : {Side{tags.ContrastFront, tags.ContrastAutoFront, tags.ContrastManualFront, 0},
                        Side{tags.ContrastBack, tags.ContrastAutoBack, tags.ContrastManualBack, 0},
                        Side{tags.ContrastUser, tags.ContrastAutoUser, tags.ContrastManualUser, 1}}) {
    SCOPED_TRACE(s.composite.GetName());
    s.composite.SetLong(0, 5);
    EXPECT_EQ(s.automatic.GetLong(0), 0);
    EXPECT_EQ(s.manual.GetLong(0), 5);
    EXPECT_EQ(s.composite.GetLong(0), 5);
    s.composite.SetLong(0, 0);
    EXPECT_EQ(s.automatic.GetLong(0), s.lAutomaticAfterZero);
    EXPECT_EQ(s.manual.GetLong(0), 5);
  }
  // This model never shows the user's contrast as automatic (definition 4101 is 0).
  EXPECT_EQ(tags.ContrastUser.GetLong(0), 5);
}

TEST_F(SettingsBrightnessTest, UserContrastOffersTheModelsLevels) {
  PelmoTagSetC& tags = Open();
  SDKChoiceHolderC manual;
  tags.ContrastManualUser.GetChoice(manual);
  EXPECT_EQ(manual->GetFlags(), ZONCHOICEFLAG_RANGE);
  EXPECT_EQ(manual->GetLong(ZON_CHOICE_INDEX_FIRST), 1);
  EXPECT_EQ(manual->GetLong(ZON_CHOICE_INDEX_LAST), 7);
  EXPECT_EQ(manual->GetLongDefault(0), 4);
  EXPECT_EQ(tags.ContrastManualUser.GetDisabledLong(), 4);

  SDKChoiceHolderC automatic;
  tags.ContrastAutoUser.GetChoice(automatic);
  ASSERT_EQ(automatic->GetCount(), 2);
  EXPECT_EQ(automatic->GetLong(0), 0);
  EXPECT_EQ(automatic->GetLong(1), 1);
  EXPECT_EQ(tags.ContrastAutoUser.GetDisabledLong(), 1);
}

TEST_F(SettingsBrightnessTest, ManualBackShowsTheFrontWhileDisabled) {
  PelmoTagSetC& tags = Open();
  tags.BrightnessManualFront.SetLong(0, 111);
  tags.ContrastManualFront.SetLong(0, 6);
  tags.FilterTextEnhanced.SetLong(0, 0);
  EXPECT_EQ(tags.BrightnessManualBack.GetDisabledLong(), 111);
  EXPECT_EQ(tags.ContrastManualBack.GetDisabledLong(), 6);
}

TEST_F(SettingsBrightnessTest, SideCopiesFollowTheCommonTags) {
  PelmoTagSetC& tags = Open();
  tags.BrightnessManualFront.SetLong(0, 100);
  tags.ContrastManualFront.SetLong(0, 3);
  // The front copies take the common tags' choices and availability: with Gamma on the manual
  // levels are not offered and read their disabled values.
  tags.Gamma.SetLong(0, 1);
  for (SDKTagLongC* copy : {static_cast<SDKTagLongC*>(&tags.BrightnessManualFront),
                            static_cast<SDKTagLongC*>(&tags.ContrastManualFront)}) {
    SCOPED_TRACE(copy->GetName());
    EXPECT_FALSE(copy->IsAvailable());
  }
  EXPECT_EQ(tags.BrightnessManualFront.GetLong(0), tags.BrightnessManual.GetDisabledLong());
  EXPECT_EQ(tags.ContrastManualFront.GetLong(0), tags.ContrastManual.GetDisabledLong());
  tags.BrightnessManualFront.SetLong(0, 50);
  tags.Gamma.SetLong(0, 0);
  EXPECT_EQ(tags.BrightnessManualFront.GetLong(0), 100);
  EXPECT_EQ(tags.ContrastManualFront.GetLong(0), 3);

  // The back switches wait for the back's own values and show the front's meanwhile.
  tags.BrightnessAutoFront.SetLong(0, 1);
  EXPECT_FALSE(tags.BrightnessAutoBack.IsAvailable());
  EXPECT_EQ(tags.BrightnessAutoBack.GetLong(0), 1);
  EXPECT_FALSE(tags.ContrastAutoBack.IsAvailable());
  EXPECT_EQ(tags.ContrastAutoBack.GetLong(0), tags.ContrastAutoFront.GetLong(0));
  tags.BrightnessBackEnabled.SetLong(0, 1);
  tags.ContrastBackEnabled.SetLong(0, 1);
  EXPECT_TRUE(tags.BrightnessAutoBack.IsAvailable());
  EXPECT_TRUE(tags.ContrastAutoBack.IsAvailable());
}

TEST_F(SettingsBrightnessTest, WindowOnesManualValuesGoBackToTheUsersSettings) {
  PelmoTagSetC& tags = Open();
  m_driver->SelectWindowValue(1);
  tags.BrightnessManual.UserSetLong(0, 77);
  tags.ContrastManual.UserSetLong(0, 3);
  m_driver->SelectWindowValue(-1);
  m_driver->SyncManualBrightnessContrast();
  EXPECT_EQ(tags.BrightnessManualFront.UserGetLong(0), 77);
  EXPECT_EQ(tags.ContrastManualUser.UserGetLong(0), 3);
  EXPECT_EQ(m_driver->GetWindowValue(), -1);
  m_driver->SelectWindowValue(0);
}

TEST_F(SettingsBrightnessTest, UsersValuesReachTheWindowsAndTheWindowIsKept) {
  PelmoTagSetC& tags = Open();
  tags.BrightnessManualFront.UserSetLong(0, 90);
  tags.BrightnessBackEnabled.UserSetLong(0, 0);
  tags.BrightnessManualBack.UserSetLong(0, 10);
  tags.ContrastManualUser.UserSetLong(0, 2);
  tags.ContrastAutoUser.UserSetLong(0, 0);
  m_driver->SelectWindowValue(2);
  m_driver->ApplyBrightnessContrastToWindows();
  EXPECT_EQ(m_driver->GetWindowValue(), 2);
  // The back windows take the front brightness while the back has none of its own.
  EXPECT_EQ(tags.BrightnessManual.UserGetLong(0), 90);
  EXPECT_EQ(tags.ContrastManual.UserGetLong(0), 2);
  EXPECT_EQ(tags.ContrastAuto.UserGetLong(0), 0);
  m_driver->SelectWindowValue(0);
}

// ---- The host's Brightness and Contrast through ZonMain ----

class BrightnessHostTest : public SettingsBrightnessTest {
 protected:
  PelmoTagSetC& OpenHost() {
    PelmoTagSetC& tags = Open();
    m_handle = m_handles.back();
    return tags;
  }
};

constexpr uint16_t kBrightnessId = 0x502;
constexpr uint16_t kContrastId = 0x501;

TEST_F(BrightnessHostTest, WindowZeroReachesEveryWindowAndASelectedWindowOnlyItself) {
  PelmoTagSetC& tags = OpenHost();
  struct Family {
    uint16_t wId;
    SDKTagLongC& manual;
    int32_t lAll, lOne;
  };
  for (const Family& f : {Family{kBrightnessId, tags.BrightnessManual, 100, 50},
                          Family{kContrastId, tags.ContrastManual, 5, 2}}) {
    SCOPED_TRACE(f.manual.GetName());
    ASSERT_EQ(HostSet(f.wId, f.lAll), 0);
    EXPECT_EQ(m_driver->GetWindowValue(), 0);
    EXPECT_EQ(StoredPerWindow(f.manual), (std::vector<int32_t>{f.lAll, f.lAll, f.lAll, f.lAll}));

    m_driver->SelectWindowValue(2);
    ASSERT_EQ(HostSet(f.wId, f.lOne), 0);
    EXPECT_EQ(m_driver->GetWindowValue(), 2);
    m_driver->SelectWindowValue(0);
    EXPECT_EQ(StoredPerWindow(f.manual), (std::vector<int32_t>{f.lAll, f.lAll, f.lAll, f.lOne}));
  }
  // Window 1 and -1 keep the side's copies, window 0 and 1 the user's contrast; window 2 none.
  EXPECT_EQ(tags.BrightnessManualFront.UserGetLong(0), 100);
  EXPECT_EQ(tags.ContrastManualUser.UserGetLong(0), 5);
}

// The host selects the window itself: its Brightness reaches that window only, except that the
// first front window takes the first back window along (the kit's rule for both sides' first
// windows).
TEST_F(BrightnessHostTest, AWindowTheHostSelectedTakesTheHostsBrightness) {
  PelmoTagSetC& tags = OpenHost();
  const struct {
    int32_t lWindow;
    std::vector<int32_t> manual;  // windows -2, -1, 1, 2
  } cases[] = {{2, {100, 100, 100, 50}}, {1, {100, 50, 50, 100}}, {-1, {100, 50, 100, 100}}, {-2, {50, 100, 100, 100}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lWindow);
    ASSERT_EQ(HostSet(kBrightnessId, 100), 0);
    ASSERT_EQ(HostSet(TAG_WINDOW, c.lWindow), 0);
    ASSERT_EQ(HostSet(kBrightnessId, 50), 0);
    EXPECT_EQ(m_driver->GetWindowValue(), c.lWindow);
    int32_t lValue = 0;
    ASSERT_EQ(ZonMain(m_handle, ZON_TAG_GET_LONG, km::test::TagParam(kBrightnessId), km::test::Addr(&lValue)), 0);
    EXPECT_EQ(lValue, 50);
    ASSERT_EQ(HostSet(TAG_WINDOW, 0), 0);
    EXPECT_EQ(StoredPerWindow(tags.BrightnessManual), c.manual);
  }
}

TEST_F(BrightnessHostTest, ContrastIsAutomaticWhereTheModelOffersNoManualContrast) {
  PelmoTagSetC& tags = OpenHost();
  PelmoDriverC& driver = *m_driver;
  // A bitonal image.
  tags.BitsPerSample.SetLong(0, 1);
  tags.SamplesPerPixel.SetLong(0, 1);
  struct Case {
    const char* what;
    int32_t lGamma, lTextEx;
    BYTE bTextFlag;
    bool bManual;
  };
  for (const Case& c : {Case{"bitonal, dithered", 0, 0, 1, true}, Case{"gamma", 1, 0, 1, false},
                        Case{"text enhanced", 0, 1, 1, true}, Case{"text enhanced, not offered", 0, 1, 0, false}}) {
    SCOPED_TRACE(c.what);
    tags.Gamma.UserSetLong(0, c.lGamma);
    tags.FilterTextEnhancedEx.UserSetLong(0, c.lTextEx);
    driver.pM->m_abBackAdjust[2] = c.bTextFlag;
    EXPECT_EQ(tags.ContrastManual.IsAvailable(), c.bManual);
    SDKChoiceHolderC automatic;
    tags.ContrastAuto.GetChoice(automatic);
    EXPECT_EQ(automatic->GetLong(ZON_CHOICE_INDEX_FIRST), c.bManual ? 0 : 1);
    EXPECT_EQ(automatic->GetLong(ZON_CHOICE_INDEX_LAST), c.bManual ? 0 : 1);
    EXPECT_EQ(tags.ContrastBackEnabled.IsAvailable(), c.bManual);
  }
  // The ASC filter, which takes the manual contrast away, is not this model's: it reads 0.
  tags.FilterTextEnhancedEx.UserSetLong(0, 0);
  EXPECT_FALSE(tags.FilterAsc.IsAvailable());
  EXPECT_EQ(tags.FilterAsc.GetLong(0), 0);
  EXPECT_TRUE(tags.ContrastManual.IsAvailable());
}

TEST_F(BrightnessHostTest, BrightnessShowsAutoWhileTheManualLevelIsNotAvailable) {
  PelmoTagSetC& tags = OpenHost();
  ASSERT_EQ(HostSet(kBrightnessId, 120), 0);
  EXPECT_STREQ(tags.Brightness.GetValueText(0, 0), "120");
  ASSERT_EQ(HostSet(kBrightnessId, -3), 0);
  m_driver->SelectWindowValue(1);
  EXPECT_EQ(tags.BrightnessAuto.UserGetLong(0), 1);
  EXPECT_EQ(tags.Brightness.UserGetLong(0), -3);
  EXPECT_STREQ(tags.Brightness.GetValueText(0, 0), "Auto");
  // The back has its own brightness only while automatic brightness is off.
  tags.TagPreScan.UserSetLong(0, 0);
  EXPECT_FALSE(tags.BrightnessBackEnabled.IsAvailable());
  ASSERT_EQ(HostSet(kBrightnessId, 120), 0);
  EXPECT_TRUE(tags.BrightnessBackEnabled.IsAvailable());
  tags.Gamma.UserSetLong(0, 1);
  EXPECT_FALSE(tags.BrightnessBackEnabled.IsAvailable());
  EXPECT_FALSE(tags.BrightnessManual.IsAvailable());
  m_driver->SelectWindowValue(0);
}

// Contrast's text names the value the host reads: "Auto" while custom gamma takes the manual
// contrast away (the value then reads 0), and the fixed level a host that took automatic contrast
// away reads.
TEST_F(BrightnessHostTest, ContrastsTextNamesTheValueTheHostReads) {
  PelmoTagSetC& tags = OpenHost();
  auto hostText = [&] {
    char text[64] = "";
    EXPECT_EQ(ZonMain(m_handle, ZON_TAG_GET_ASCII, km::test::TagParam(kContrastId, sizeof text), km::test::Addr(text)), 0);
    return std::string(text);
  };
  ASSERT_EQ(HostSet(kContrastId, 5), 0);
  EXPECT_EQ(hostText(), "5");
  tags.Gamma.UserSetLong(0, 1);
  ASSERT_FALSE(tags.ContrastManual.IsAvailable());
  EXPECT_EQ(HostGet(kContrastId), 0);
  EXPECT_EQ(hostText(), "Auto");
  // Automatic contrast taken away by the host (the value 0 removed from its choice).
  ASSERT_EQ(ZonMain(m_handle, ZON_CHOICE_MODIFY_LONG, km::test::TagParam(kContrastId, 1), 0), 0);
  const int32_t level = HostGet(kContrastId);
  ASSERT_NE(level, 0);
  EXPECT_EQ(hostText(), std::to_string(level));
}

// ---- What the brightness settings send to the operation panel ----

// A catalogue driver that records the panel items sent and can set the manual brightness again
// from inside a change notice.
class PanelBrightnessDriverC : public catalogtest::CatalogDriverC {
 public:
  PanelBrightnessDriverC() {
    InitializeMembers();
    record.m_BrightnessRange = {1, 1, 255, 128};
    record.m_alPanelBrightnessLevel[0] = 1;
    record.m_alPanelBrightnessLevel[1] = 5;
    record.m_abBackAdjust[5] = 1;
    for (FeatureRange& kind : record.m_BrightnessAuto) kind = {1, 0, 1, 0};
    for (uint8_t& allowed : m_bAutoBrightness) allowed = 1;
    // The kit's brightness values a start reads from the definitions.
    m_lBrightness[0] = 1;
    m_lBrightness[1] = 255;
    m_lBrightness[3] = 128;
  }
  void SendPanelItem(uint32_t dwItem, int32_t lValue) override {
    sent.emplace_back(dwItem, lValue);
    if (failSend) throw -1;
  }
  void SettingChanged() override {
    CatalogDriverC::SettingChanged();
    if (nestedValue != 0) {
      const int32_t lValue = std::exchange(nestedValue, 0);
      tags.BrightnessManual.UserSetLong(0, lValue);
    }
  }

  std::vector<std::pair<uint32_t, int32_t>> sent;
  bool failSend = false;
  int32_t nestedValue = 0;
};

using Sent = std::vector<std::pair<uint32_t, int32_t>>;

TEST(BrightnessPanelLevel, IsSentOnlyWhenItChanges) {
  PanelBrightnessDriverC driver;
  auto& manual = driver.tags.BrightnessManual;
  manual.UserSetLong(0, 10);
  driver.sent.clear();
  // Levels 1 .. 5 over 1 .. 255: v * 4 / 254 + 1.
  const struct {
    int32_t value;
    Sent sent;
    bool notified;
  } cases[] = {
      {60, {}, true},            // still level 1: the panel and the presets hear of it, the scanner not
      {64, {{0x400, 2}}, true},  // level 2
      {64, {}, false},           // unchanged
      {255, {{0x400, 5}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    driver.sent.clear();
    driver.panel.clear();
    const int before = driver.settingChanges;
    manual.UserSetLong(0, c.value);
    EXPECT_EQ(manual.UserGetLong(0), c.value);
    EXPECT_EQ(driver.sent, c.sent);
    EXPECT_EQ(driver.settingChanges != before, c.notified);
    // The level and its front copy each tell the panel of Brightness.
    EXPECT_EQ(driver.panel.size(), c.notified ? 2u : 0u);
    for (const auto& notice : driver.panel) EXPECT_EQ(notice.wTagID, 0x502);
  }
  // Without a panel that takes manual levels nothing is sent; a scanner's refusal is not passed on.
  driver.record.m_abBackAdjust[5] = 0;
  driver.sent.clear();
  manual.UserSetLong(0, 10);
  EXPECT_TRUE(driver.sent.empty());
  driver.record.m_abBackAdjust[5] = 1;
  driver.failSend = true;
  EXPECT_NO_THROW(manual.UserSetLong(0, 200));
  EXPECT_EQ(manual.UserGetLong(0), 200);
}

TEST(BrightnessPanelLevel, ASetFromInsideASetIsRefused) {
  PanelBrightnessDriverC driver;
  auto& manual = driver.tags.BrightnessManual;
  driver.nestedValue = 33;
  manual.UserSetLong(0, 100);
  EXPECT_EQ(driver.nestedValue, 0) << "the notice ran";
  EXPECT_EQ(manual.UserGetLong(0), 100);
  // The refusal ends with the set: the next one stores.
  manual.UserSetLong(0, 40);
  EXPECT_EQ(manual.UserGetLong(0), 40);
}

TEST(BrightnessPanelLevel, AutomaticBrightnessSendsTheScannersAEOrTheManualLevel) {
  const struct {
    int32_t lAuto;
    BYTE bScannerAE;
    Sent sent;
  } cases[] = {
      {1, 1, {{0x4, 1}, {0x800, 3}}},
      {1, 0, {}},
      {0, 1, {{0x4, 0}, {0x400, 2}}},
      {0, 0, {{0x400, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "auto " << c.lAuto << " AE " << int(c.bScannerAE));
    PanelBrightnessDriverC driver;
    driver.record.m_AutoBrightness.bEnabled = c.bScannerAE;
    driver.record.m_nAEAdjustmentMax = 5;  // a scanner with AE levels up to 5
    driver.tags.AEAdjustment.UserSetLong(0, 3);
    driver.tags.BrightnessManual.UserSetLong(0, 64);
    driver.tags.BrightnessAuto.UserSetLong(0, 1 - c.lAuto);
    driver.sent.clear();
    driver.tags.BrightnessAuto.UserSetLong(0, c.lAuto);
    EXPECT_EQ(driver.sent, c.sent);
  }
}

TEST(BrightnessSideCopies, TellThePanelOnlyOfAChange) {
  PanelBrightnessDriverC driver;
  const struct {
    SDKTagLongC& tag;
    int32_t lValue;
    uint16_t wPanelTag;
  } cases[] = {
      {driver.tags.BrightnessManualFront, 70, 0x502},
      {driver.tags.BrightnessAutoFront, 0, 0x502},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag.GetName());
    c.tag.UserSetLong(0, c.lValue);
    driver.panel.clear();
    const int before = driver.settingChanges;
    c.tag.UserSetLong(0, c.lValue);
    EXPECT_TRUE(driver.panel.empty());
    EXPECT_EQ(driver.settingChanges, before);
    c.tag.UserSetLong(0, c.lValue + 1);
    EXPECT_EQ(driver.panel, (std::vector<catalogtest::PanelNotice>{{c.wPanelTag, 23}}));
    EXPECT_EQ(driver.settingChanges, before + 1);
  }
}

// ---- BrightnessBackEnabled asked from inside its own test ----

// A catalogue driver that, whenever it looks at its record while armed, asks
// BrightnessBackEnabled's availability from inside the look, as a setting the test reads would,
// with the back's own brightness taken away for that ask.
class NestedBackDriverC : public catalogtest::CatalogDriverC {
 public:
  DriverPrivateData* SettingsRecord() override {
    if (armed && !asking) {
      asking = true;
      record.m_abBackAdjust[0] = 0;
      answers.push_back(tags.BrightnessBackEnabled.IsAvailable());
      record.m_abBackAdjust[0] = 1;
      asking = false;
    }
    return CatalogDriverC::SettingsRecord();
  }
  bool armed = false;
  bool asking = false;
  std::vector<bool> answers;
};

// An ask made before the test begins is a test of its own (here: not available); one made while
// the test runs gets the running test's answer so far, available until a reason against is found
// (here none is: available), not the answer of a test that ended before.
TEST(BrightnessBackEnabledNesting, ANestedAskGetsTheRunningTestsAnswerSoFar) {
  NestedBackDriverC driver;
  driver.InitializeMembers();
  driver.record.m_abBackAdjust[0] = 1;
  driver.armed = true;
  EXPECT_TRUE(driver.tags.BrightnessBackEnabled.IsAvailable());
  driver.armed = false;
  ASSERT_FALSE(driver.answers.empty());
  EXPECT_FALSE(driver.answers.front()) << "asked before the test began";
  EXPECT_NE(std::find(driver.answers.begin(), driver.answers.end(), true), driver.answers.end())
      << "asked while it ran";
}

}  // namespace
