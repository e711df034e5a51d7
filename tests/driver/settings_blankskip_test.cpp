// Blank-page skipping and the page-type detection as the host sees them through ZonMain on the
// KM-310: the switch, its method and its older alias, the threshold kept in step across its four
// views (level, ratio and two thousandths views), and DetectPageType with its TWAIN face, its two
// tuning values and their reversed display faces. Then, on a driver that counts its notices, what
// a change tells the presets and the scan panel, and the rules of a scanner with both units.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "driver/settings/BlankSkipSettings.h"
#include "driver/settings/ScanControlSettings.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"
#include "settings_scanarea_zonmain_fixture.h"
#include "support/TransportTest.h"

namespace {

constexpr uint16_t kBlankSkipSwitch = 0x1540;
constexpr uint16_t kBlankSkipMode = 0x77C;
constexpr uint16_t kBlankSkipAlias = 0x701;
constexpr uint16_t kBlankSkipRatio = 0x1541;
constexpr uint16_t kBlankSkipThousandths = 0x702;
constexpr uint16_t kBlankSkipLevel = 0x77D;
constexpr uint16_t kPageTypeDetect = 0x16A0;
constexpr uint16_t kPageTypeTwain = 0x784;
constexpr uint16_t kPageTypeAmount = 0x782;
constexpr uint16_t kPageTypeThreshold = 0x781;

class BlankSkipZonMainTest : public km::test::ScanAreaZonMainTest {
 protected:
  // The test driver defaults each tag as it makes it, before the preset setting that a changed
  // threshold tells exists, so the threshold views fall out of step there; a start makes every
  // tag first. The views are defaulted again as a start leaves them.
  PelmoDriverC* Open() {
    PelmoDriverC* driver = ScanAreaZonMainTest::Open();
    PelmoTagSetC& tags = driver->Tags();
    for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&tags.BlankSkipSlice),
                             static_cast<SDKTagBaseC*>(&tags.BlankSkipSliceEx),
                             static_cast<SDKTagBaseC*>(&tags.BlankSkipSliceCompatible),
                             static_cast<SDKTagBaseC*>(&tags.BlankSkipSliceNew)})
      tag->SetDefault();
    return driver;
  }
  // Reads the tag's samples per pixel in one window, the current window put back.
  void SamplesInWindow(int32_t lWindow, int32_t lSamples) {
    WindowGuard guard(Driver(), lWindow);
    Tags().SamplesPerPixel.SetLong(0, lSamples);
  }
};

TEST_F(BlankSkipZonMainTest, TheHostSeesTheModelsChoicesDefaultsAndNumbers) {
  Open();
  struct Row {
    uint16_t id;
    std::vector<int32_t> choice;  // a range's first and last values
    int32_t reads;
    bool bPublic;
    int32_t twain;
  } rows[] = {
      {kBlankSkipSwitch, {0, 1}, 0, true, 0x8001},
      {kBlankSkipMode, {1}, 1, true, 0x8075},  // only the second method byte on this model
      {kBlankSkipAlias, {0, 1}, 0, false, 0},
      // Off: the thousandths and the level are not offered and read their disabled values.
      {kBlankSkipThousandths, {2}, 2, false, 0x8002},
      {kBlankSkipLevel, {0}, 0, true, 0x8076},
      // The image mode is black and white: no page-type detection, nor its tuning values.
      {kPageTypeDetect, {0}, 0, true, 0},
      {kPageTypeTwain, {0}, 0, false, 0x806C},
      {kPageTypeAmount, {2}, 2, true, 0x806E},
      {kPageTypeThreshold, {2}, 2, true, 0x806F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SDKTagBaseC* tag = Driver().FindTag(row.id);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(ChoiceValues(row.id), row.choice);
    EXPECT_EQ(GetLong(row.id), row.reads);
    EXPECT_EQ(tag->IsPublic(), row.bPublic);
    EXPECT_EQ(tag->GetTwainInfo(), row.twain);
  }
  // The ratio's default is the model's default level 10: 10/1000.
  EXPECT_EQ(GetRational(kBlankSkipRatio), SDKRatC(10, 1000));
  EXPECT_FALSE(Tags().BlankSkipSliceEx.IsPublic());

  // Switched on, the level offers the model's 0 to 100 and starts at its default 10.
  ASSERT_EQ(SetLong(kBlankSkipSwitch, 1), 0);
  int32_t lDefault = -1;
  const std::vector<int32_t> levels = Choice(Tags().BlankSkipSliceNew, &lDefault);
  EXPECT_EQ(levels.front(), 0);
  EXPECT_EQ(levels.back(), 100);
  EXPECT_EQ(lDefault, 10);
  EXPECT_EQ(GetLong(kBlankSkipLevel), 10);
  // The thousandths run over the ratio limits: 0 to 200, default 2.
  const std::vector<int32_t> thousandths = Choice(Tags().BlankSkipSliceEx, &lDefault);
  EXPECT_EQ(thousandths.front(), 0);
  EXPECT_EQ(thousandths.back(), 200);
  EXPECT_EQ(lDefault, 2);
  EXPECT_EQ(GetLong(kBlankSkipThousandths), 10);
}

TEST_F(BlankSkipZonMainTest, TheFourThresholdViewsKeepInStep) {
  Open();
  ASSERT_EQ(SetLong(kBlankSkipSwitch, 1), 0);
  struct Case {
    const char* set;
    uint16_t id;
    int32_t numerator;  // the level, the thousandths, or the ratio's numerator over 1000
    int32_t level, thousandths;
  } cases[] = {
      {"level 60", kBlankSkipLevel, 60, 60, 80},
      {"level 50, the last of the fine scale", kBlankSkipLevel, 50, 50, 50},
      {"ratio 80/1000", kBlankSkipRatio, 80, 60, 80},
      {"ratio 81/1000: the level truncates", kBlankSkipRatio, 81, 60, 81},
      {"thousandths 123", kBlankSkipThousandths, 123, 74, 123},
      {"level 100: the ratio's maximum", kBlankSkipLevel, 100, 100, 200},
      {"level 0", kBlankSkipLevel, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    if (c.id == kBlankSkipRatio) {
      ASSERT_EQ(SetRational(c.id, c.numerator, 1000), 0);
    } else {
      ASSERT_EQ(SetLong(c.id, c.numerator), 0);
    }
    EXPECT_EQ(GetLong(kBlankSkipLevel), c.level);
    EXPECT_EQ(GetRational(kBlankSkipRatio), SDKRatC(c.thousandths, 1000));
    EXPECT_EQ(GetLong(kBlankSkipThousandths), c.thousandths);
    EXPECT_EQ(Tags().BlankSkipSliceEx.GetLong(0), c.thousandths);
  }
  // Texts: tenths of a percent, the number four wide.
  EXPECT_STREQ(Tags().BlankSkipSliceEx.GetChoiceText(5, 0), " 0.5 %");
  EXPECT_STREQ(Tags().BlankSkipSliceCompatible.GetChoiceText(125, 0), "12.5 %");
  ASSERT_EQ(SetRational(kBlankSkipRatio, 80, 1000), 0);
  // The ratio's own text round-trips and moves the level with it.
  EXPECT_STREQ(Tags().BlankSkipSlice.GetValueText(0, 0), "2/25");
  Tags().BlankSkipSlice.SetText("1/20", 0);
  EXPECT_EQ(GetLong(kBlankSkipLevel), 50);
}

TEST_F(BlankSkipZonMainTest, AvailabilityFollowsTheSwitchTheScanTypeAndTheCapability) {
  Open();
  PelmoTagSetC& tags = Tags();
  ASSERT_EQ(SetLong(kBlankSkipSwitch, 1), 0);
  ASSERT_EQ(SetRational(kBlankSkipRatio, 80, 1000), 0);

  // Duplex: the dialogs' thousandths and the level go; the older thousandths stay with the switch.
  ASSERT_EQ(SetLong(0x514, kScanTypeDuplex), 0);
  EXPECT_FALSE(tags.BlankSkipSliceEx.IsAvailable());
  EXPECT_EQ(tags.BlankSkipSliceEx.GetLong(0), 80) << "reads the ratio in thousandths";
  EXPECT_FALSE(tags.BlankSkipSliceNew.IsAvailable());
  EXPECT_TRUE(tags.BlankSkipSliceCompatible.IsAvailable());
  // ... unless the More settings are asked for.
  Driver().pM->m_iDialogKind = 2;
  Driver().m_bInDialog = 1;
  SDKReadMemoC::StateChanged();
  EXPECT_TRUE(tags.BlankSkipSliceNew.IsAvailable());
  Driver().m_bInDialog = 0;
  SDKReadMemoC::StateChanged();
  ASSERT_EQ(SetLong(0x514, kScanTypeFeeder), 0);
  EXPECT_TRUE(tags.BlankSkipSliceEx.IsAvailable());

  // The spread page takes the switch away (on a model with the spread size).
  Driver().pM->m_abTransferFeatures[1] = Driver().pM->m_bSpreadSize = 1;
  SDKReadMemoC::StateChanged();
  tags.TagSpreadSize.SetLong(0, 1);
  EXPECT_FALSE(tags.TagBlankSkip.IsAvailable());
  tags.TagSpreadSize.SetLong(0, 0);

  // Switched off, the views read their disabled values; a level set is not taken.
  ASSERT_EQ(SetLong(kBlankSkipAlias, 0), 0);
  EXPECT_EQ(GetLong(kBlankSkipSwitch), 0) << "the alias sets the switch";
  EXPECT_FALSE(tags.BlankSkipSliceCompatible.IsAvailable());
  EXPECT_EQ(GetLong(kBlankSkipThousandths), 2);
  EXPECT_EQ(SetLong(kBlankSkipLevel, 30), 0);
  EXPECT_EQ(GetRational(kBlankSkipRatio), SDKRatC(80, 1000));

  // Without the model's blank skip nothing of it is offered.
  Driver().pM->m_BlankSkipSlice.bEnabled = 0;
  SDKReadMemoC::StateChanged();
  struct Row {
    uint16_t id;
    int32_t reads;
  } rows[] = {{kBlankSkipSwitch, 0}, {kBlankSkipAlias, 0}, {kBlankSkipLevel, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_FALSE(Driver().FindTag(row.id)->IsAvailable());
    EXPECT_EQ(GetLong(row.id), row.reads);
  }
  EXPECT_FALSE(tags.BlankSkipSlice.IsAvailable());
  EXPECT_EQ(GetRational(kBlankSkipRatio), SDKRatC(0, 1));
}

TEST_F(BlankSkipZonMainTest, TheMethodBytesDecideTheModesOffered) {
  Open();
  struct Case {
    BYTE first, second;
    std::vector<int32_t> offered;
  } cases[] = {{1, 1, {0, 1}}, {0, 1, {1}}, {1, 0, {0}}, {0, 0, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.first) << int(c.second));
    Driver().pM->m_BlankSkip.bModeEnabled = c.first;
    Driver().pM->m_BlankSkip.bSliceEnabled = c.second;
    SDKReadMemoC::StateChanged();
    EXPECT_EQ(ChoiceValues(kBlankSkipMode), c.offered);
  }
}

TEST_F(BlankSkipZonMainTest, PageTypeDetectionNeedsSeveralSamplesAndBringsItsTuningValues) {
  Open();
  PelmoTagSetC& tags = Tags();
  DriverPrivateData& record = *Driver().pM;
  SamplesInWindow(1, 3);
  SamplesInWindow(-1, 1);
  struct Case {
    const char* name;
    BYTE capable;
    LONG veto;
    bool bMore;
    int32_t side;
    bool available;
  } cases[] = {
      {"colour front, one side", 1, 0, false, 0, true},
      {"colour front, a grey back read as well", 1, 0, false, 1, false},
      {"the More settings show it whatever the back", 1, 0, true, 1, true},
      {"the image mode withdraws it", 1, 1, true, 0, false},
      {"the scanner cannot detect", 0, 0, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record.m_bDetectPageType = c.capable;
    record.m_ModeEx.alValue[0] = c.veto;
    record.m_iDialogKind = c.bMore ? 2 : 0;
    Driver().m_bInDialog = c.bMore ? 1 : 0;
    SDKReadMemoC::StateChanged();
    tags.ScanningSide.UserSetLong(0, c.side);
    EXPECT_EQ(tags.DetectPageType.IsAvailable(), c.available);
    EXPECT_EQ(tags.TwainDetectPageType.IsAvailable(), c.available);
  }
  Driver().m_bInDialog = 0;
  record.m_iDialogKind = 0;  // the More request ended
  record.m_bDetectPageType = 1;
  record.m_ModeEx.alValue[0] = 0;
  SDKReadMemoC::StateChanged();
  tags.ScanningSide.UserSetLong(0, 0);
  SamplesInWindow(1, 1);
  EXPECT_FALSE(tags.DetectPageType.IsAvailable()) << "a one-sample front";
  SamplesInWindow(1, 3);

  // Off: the tuning values read their disabled value, the display faces 0.
  EXPECT_EQ(GetLong(kPageTypeAmount), 2);
  EXPECT_EQ(tags.DispDetectPageTypeAmount.GetLong(0), 0);
  // The TWAIN face switches it on.
  ASSERT_EQ(SetLong(kPageTypeTwain, 1), 0);
  EXPECT_EQ(GetLong(kPageTypeDetect), 1);
  EXPECT_EQ(GetLong(kPageTypeTwain), 1);
  EXPECT_EQ(ChoiceValues(kPageTypeThreshold), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_STREQ(tags.DetectPageTypeThreshold.GetChoiceText(6, 0), "7");
  // The display faces run the other way: max - value + 1.
  struct Face {
    SDKTagBaseC* face;
    uint16_t partner;
  } faces[] = {{&tags.DispDetectPageTypeAmount, kPageTypeAmount},
               {&tags.DispDetectPageTypeThreshold, kPageTypeThreshold}};
  for (const Face& f : faces) {
    SCOPED_TRACE(f.partner);
    EXPECT_EQ(f.face->GetLong(0), 6) << "the default 2";
    f.face->SetLong(0, 7);
    EXPECT_EQ(GetLong(f.partner), 1);
    f.face->SetLong(0, 1);
    EXPECT_EQ(GetLong(f.partner), 7);
    int32_t lDefault = 0;
    Choice(*f.face, &lDefault);
    EXPECT_EQ(lDefault, 6);
  }
}

// ---- Notices, on a driver that counts them ----

class BlankSkipNoticeDriverC : public PelmoDriverC {
 public:
  int32_t GetSpreadSizeCapability(bool* pFeeder, bool* pFlatbed, bool bCheckUse) override {
    if (!bothUnits) return PelmoDriverC::GetSpreadSizeCapability(pFeeder, pFlatbed, bCheckUse);
    if (pFeeder) *pFeeder = true;
    if (pFlatbed) *pFlatbed = true;
    return km::driver::GetDefLong(*this, km::driver::kDefFeatureBits, 0);
  }
  int32_t SendSettingsToPanel(uint16_t wTagID, int32_t iCode) override {
    if (wTagID == TAG_RV_DRIVER_READPAGE && iCode == PELMO_PANEL_SETTING_CHANGED) ++panelNotices;
    return PelmoDriverC::SendSettingsToPanel(wTagID, iCode);
  }
  void SettingChanged() override {
    ++settingChanges;
    PelmoDriverC::SettingChanged();
  }

  bool bothUnits = false;
  int panelNotices = 0;
  int settingChanges = 0;
};

class BlankSkipNoticeTest : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    driver = std::make_unique<BlankSkipNoticeDriverC>();
    driver->m_nModel = km::driver::kModelSection;
    // The model's values of the private record, as an opening driver gets them.
    driver->pM->SetNewDriverValues();
    driver->pM->SetModelValues(false);
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
  }
  void TearDown() override {
    driver.reset();
    TransportTest::TearDown();
  }
  std::unique_ptr<BlankSkipNoticeDriverC> driver;
};

TEST_F(BlankSkipNoticeTest, AChangeTellsThePresetsAndThePanelOnce) {
  PelmoTagSetC& tags = driver->Tags();
  tags.ScanType.SetLong(0, kScanTypeFeeder);
  ASSERT_TRUE(tags.TagBlankSkip.IsAvailable());
  driver->settingChanges = driver->panelNotices = 0;
  // The alias sets the switch, whose notices go out once.
  tags.BlankSkipCompatible.SetLong(0, 1);
  EXPECT_EQ(tags.TagBlankSkip.GetLong(0), 1);
  EXPECT_EQ(driver->settingChanges, 1);
  EXPECT_EQ(driver->panelNotices, 1);
  tags.TagBlankSkip.SetLong(0, 1);
  EXPECT_EQ(driver->settingChanges, 1) << "the same value again";

  // A threshold set clears the selection for each view it changes; the same value clears nothing.
  struct Case {
    const char* name;
    void (*set)(PelmoTagSetC&);
    int changes;
  } cases[] = {
      {"ratio 80/1000: ratio and level change", [](PelmoTagSetC& t) { t.BlankSkipSlice.SetRational(0, SDKRatC(80, 1000)); }, 2},
      {"the same ratio", [](PelmoTagSetC& t) { t.BlankSkipSlice.SetRational(0, SDKRatC(80, 1000)); }, 0},
      {"its own level", [](PelmoTagSetC& t) { t.BlankSkipSliceNew.SetLong(0, 60); }, 0},
      {"level 20", [](PelmoTagSetC& t) { t.BlankSkipSliceNew.SetLong(0, 20); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = driver->settingChanges;
    c.set(tags);
    EXPECT_EQ(driver->settingChanges - before, c.changes);
    EXPECT_EQ(driver->panelNotices, 1) << "the threshold is not on the panel";
  }
  EXPECT_EQ(driver->pM->m_bBlankSkipSliceSync, 0);
  EXPECT_EQ(driver->pM->m_bBlankSkipLevelSync, 0);
}

TEST_F(BlankSkipNoticeTest, ARestoreLeavesTheOtherView) {
  PelmoTagSetC& tags = driver->Tags();
  tags.ScanType.SetLong(0, kScanTypeFeeder);
  tags.TagBlankSkip.SetLong(0, 1);
  tags.BlankSkipSliceNew.SetLong(0, 60);
  tags.BlankSkipSlice.SaveValue();
  tags.BlankSkipSliceNew.SaveValue();
  tags.BlankSkipSliceNew.SetLong(0, 20);
  ASSERT_EQ(tags.BlankSkipSlice.GetRational(0), SDKRatC(20, 1000));
  tags.BlankSkipSlice.RestoreValue();
  EXPECT_EQ(tags.BlankSkipSlice.GetRational(0), SDKRatC(80, 1000));
  EXPECT_EQ(tags.BlankSkipSliceNew.GetLong(0), 20);
  tags.BlankSkipSliceNew.RestoreValue();
  EXPECT_EQ(tags.BlankSkipSliceNew.GetLong(0), 60);
  EXPECT_EQ(tags.BlankSkipSlice.GetRational(0), SDKRatC(80, 1000));
}

TEST_F(BlankSkipNoticeTest, WithBothUnitsTheSwitchNeedsTheFeeder) {
  driver->bothUnits = true;
  PelmoTagSetC& tags = driver->Tags();
  struct Case {
    int32_t scanType;
    bool available;
  } cases[] = {{0, false}, {2, false}, {3, true}, {4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scanType);
    tags.ScanType.SetLong(0, c.scanType);
    EXPECT_EQ(tags.TagBlankSkip.IsAvailable(), c.available);
  }
  // Duplex: the older thousandths follow the switch alone, the dialogs' do not.
  tags.TagBlankSkip.SetLong(0, 1);
  EXPECT_TRUE(tags.BlankSkipSliceCompatible.IsAvailable());
  EXPECT_FALSE(tags.BlankSkipSliceEx.IsAvailable());
}

}  // namespace
