// The KM-310's margin settings in millimetres: when they are offered, the dialogs' selector over
// the switch and the width, the model's range and the choice texts in the host's unit, with the
// decimal separator of the user's locale.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/settings/MarginSettings.h"
#include "runtime/vn1.h"
#include "settings_scanarea_zonmain_fixture.h"

namespace {

constexpr uint16_t kMarginXResolution = 0x11A;
constexpr uint16_t kMarginSwitch = 0x14C4;
constexpr uint16_t kMarginWidth = 0x14C5;

class MarginSettingsTest : public km::test::ScanAreaZonMainTest {
 protected:
  // A driver whose scanner has a margin, switched on.
  void OpenWithMargin() {
    Open();
    Driver().SettingsRecord()->m_Margin.bEnabled = 1;
    Tags().Margin = 1;
  }
};

// The KM-310 has no margin: the host reads 0 and its sets are dropped.
TEST_F(MarginSettingsTest, WithoutAMarginOnTheScannerNoneIsOffered) {
  Open();
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&Tags().Margin), static_cast<SDKTagBaseC*>(&Tags().Marginmm),
                           static_cast<SDKTagBaseC*>(&Tags().MarginLengthEx)})
    EXPECT_FALSE(tag->IsAvailable()) << tag->GetName();
  SetLong(kMarginSwitch, 1);
  SetLong(kMarginWidth, 5);
  Tags().MarginLengthEx = 7;
  EXPECT_EQ(GetLong(kMarginSwitch), 0);
  EXPECT_EQ(GetLong(kMarginWidth), 0);
  EXPECT_EQ(Tags().MarginLengthEx.GetLong(0), 0);
  EXPECT_EQ(Choice(Tags().Marginmm), std::vector<int32_t>{0});
}

// The host's profile can withhold the margin (its image-size mode 2) but never offer it: on the
// KM-310, which has no margin, the host reads 0 in every mode and its sets are dropped; on a
// scanner with a margin, mode 2 withholds the switch.
TEST_F(MarginSettingsTest, TheHostsProfileWithholdsTheMarginAndNeverOffersIt) {
  const struct {
    const char* mode;
    bool offeredWithAMargin;
  } cases[] = {{"2", false}, {"1", true}, {"0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    HostProfile({{"FixedImageSize", c.mode}});
    Open();
    EXPECT_EQ(ChoiceValues(kMarginSwitch), std::vector<int32_t>{0});
    SetLong(kMarginSwitch, 1);
    SetLong(kMarginWidth, 10);
    EXPECT_EQ(GetLong(kMarginSwitch), 0);
    EXPECT_EQ(GetLong(kMarginWidth), 0);
    EXPECT_EQ(ChoiceValues(kMarginWidth), std::vector<int32_t>{0});

    Driver().SettingsRecord()->m_Margin.bEnabled = 1;
    Tags().RuvDeskew = 0;
    EXPECT_EQ(Tags().Margin.IsAvailable(), c.offeredWithAMargin);
    SetLong(kMarginSwitch, 1);
    EXPECT_EQ(GetLong(kMarginSwitch), c.offeredWithAMargin ? 1 : 0);
  }
}

// The width is offered while the switch is on; all three go while RuvDeskew is on.
TEST_F(MarginSettingsTest, TheWidthFollowsTheSwitchAndDeskewWithdrawsAll) {
  OpenWithMargin();
  EXPECT_TRUE(Tags().Marginmm.IsAvailable());
  ASSERT_EQ(SetLong(kMarginWidth, 5), 0);
  EXPECT_EQ(GetLong(kMarginWidth), 5);
  ASSERT_EQ(SetLong(kMarginSwitch, 0), 0);
  EXPECT_FALSE(Tags().Marginmm.IsAvailable());
  EXPECT_TRUE(Tags().MarginLengthEx.IsAvailable());
  EXPECT_EQ(GetLong(kMarginWidth), 0);
  ASSERT_EQ(SetLong(kMarginSwitch, 1), 0);
  EXPECT_EQ(GetLong(kMarginWidth), 5) << "kept while the switch was off";

  Tags().RuvDeskew = 1;
  ASSERT_EQ(Tags().RuvDeskew.GetLong(0), 1);
  EXPECT_FALSE(Tags().Margin.IsAvailable());
  EXPECT_FALSE(Tags().Marginmm.IsAvailable());
  EXPECT_FALSE(Tags().MarginLengthEx.IsAvailable());
}

// MarginLengthEx: 0 switches the margin off and keeps the width; another value switches it on
// with that width.
TEST_F(MarginSettingsTest, TheDialogsSelectorSwitchesAndSetsTheMargin) {
  OpenWithMargin();
  const struct {
    int32_t set, margin, width, reads;
  } cases[] = {{-5, 1, -5, -5}, {0, 0, -5, 0}, {7, 1, 7, 7}, {0, 0, 7, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    Tags().MarginLengthEx = c.set;
    EXPECT_EQ(Tags().Margin.GetLong(0), c.margin);
    EXPECT_EQ(Tags().Marginmm.UserGetLong(0), c.width);
    EXPECT_EQ(Tags().MarginLengthEx.GetLong(0), c.reads);
  }
}

TEST_F(MarginSettingsTest, TheMarginsOfferTheModelsRangeAMillimetreApart) {
  OpenWithMargin();
  int32_t def = 1;
  const std::vector<int32_t> range = Choice(Tags().Marginmm, &def);
  ASSERT_EQ(range.size(), 21u);
  EXPECT_EQ(range.front(), -10);
  EXPECT_EQ(range.back(), 10);
  EXPECT_EQ(def, 0);
  EXPECT_EQ(Choice(Tags().MarginLengthEx), range);
}

TEST_F(MarginSettingsTest, ChoiceTextsShowTheMarginInTheHostsUnitAndLocale) {
  OpenWithMargin();
  const int32_t language = km::runtime::CurrentLanguage(0);
  ASSERT_EQ(SetRational(kMarginXResolution, 300), 0);
  struct Case {
    int32_t units, language, mm;
    const char* text;
  };
  const Case cases[] = {
      {2, 1033, 10, "1.0cm"},
      {2, 1031, 10, "1,0cm"},
      {1, 1033, 10, "0.39\""},
      {1, 1031, -5, "-0,20\""},
      {0, 1031, 10, "118 "},  // pixels at 300 dpi, never with a decimal separator
      {0, 1033, -10, "-118 "},
      {3, 1033, 10, "28.346pt"},
      {4, 1031, 7, "7mm"},
  };
  for (const Case& c : cases) {
    km::runtime::CurrentLanguage(c.language);
    if (c.units > 2) {
      // Units offers pixels, inches and centimetres only: the other units' texts are the
      // formatter's.
      EXPECT_EQ(km::driver::MarginUnitText(Driver().KitDriver(), c.units, 300, c.mm), c.text) << c.units;
      continue;
    }
    Tags().Units.SetLong(0, c.units);
    const int32_t n = c.mm + 10;  // the range starts at -10
    EXPECT_STREQ(Tags().Marginmm.GetChoiceText(n, 0), c.text) << c.units << " " << c.language;
    EXPECT_STREQ(Tags().MarginLengthEx.GetChoiceText(n, 0), c.text) << c.units << " " << c.language;
  }
  km::runtime::CurrentLanguage(language);
  Tags().Units.SetLong(0, 0);
  // The border margin's texts are the same, of its own values.
  EXPECT_EQ(km::driver::MarginUnitText(Driver().KitDriver(), 2, 300, 25), "2.5cm");
}

}  // namespace
