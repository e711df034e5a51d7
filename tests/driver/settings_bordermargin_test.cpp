// BorderMarginMM, the margin around the border that automatic detection finds, on the KM-310
// started through ZonMain: offered only while BorderMode reads 3 ("Auto-detect with Margin"),
// which the KM-310 shows only while all values are shown (it offers no border method); its range
// and default from the private record's limits, its texts in the host's unit, and the preset a
// change clears.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/settings/MarginSettings.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "runtime/vn1.h"
#include "settings_rules_fixture.h"

namespace {

class BorderMarginTest : public lifetest::SettingRulesTest {
 protected:
  void SetUp() override {
    SettingRulesTest::SetUp();
    StartKm310();
  }
  // A scanner whose border margin reaches 20 mm, 5 by default.
  void WiderLimits() {
    Record().m_nBorderMarginMaxMM = 20;
    Record().m_nBorderMarginDefaultMM = 5;
    Changed();
  }
  // All values shown, as while a settings file is restored, with BorderMode set to the mode.
  void ShowAll(int32_t lBorderMode) {
    Driver().SetIgnoreAvailability(true);
    Tags().BorderMode.SetLong(0, lBorderMode);
    ASSERT_EQ(Tags().BorderMode.GetLong(0), lBorderMode);
  }
  // The margin's choice: a range's minimum, maximum and default.
  std::vector<int32_t> MarginChoice() {
    SDKChoiceHolderC holder;
    Tags().BorderMarginMM.GetChoice(holder);
    EXPECT_EQ(holder->GetFlags(), ZONCHOICEFLAG_RANGE);
    return {holder->GetLong(ZON_CHOICE_INDEX_FIRST), holder->GetLong(ZON_CHOICE_INDEX_LAST),
            holder->GetLongDefault(0)};
  }
};

TEST_F(BorderMarginTest, OfferedWithDetectionWithAMarginOverTheRecordsLimits) {
  BorderMarginMMDrvC& margin = Tags().BorderMarginMM;
  struct Case {
    const char* name;
    std::function<void()> setup;
    bool available;
    std::vector<int32_t> choice;  // minimum, maximum, default
    int32_t set, reads;
    bool clears;
  };
  const Case cases[] = {
      {"the KM-310: no border method, so no margin", [] {}, false, {0, 0, 0}, 5, 0, false},
      {"its own limits, 0 .. 0", [this] { ShowAll(3); }, true, {0, 0, 0}, 5, 0, false},
      {"a scanner with a margin, detection with a margin", [this] { WiderLimits(), ShowAll(3); }, true, {0, 20, 5}, 12, 12,
       true},
      {"the same value again", [this] { WiderLimits(), ShowAll(3); }, true, {0, 20, 5}, 12, 12, false},
      {"beyond the limit: its end", [this] { WiderLimits(), ShowAll(3); }, true, {0, 20, 5}, 25, 20, true},
      // Without a margin in the detection the margin is withheld; all values show the range.
      {"detection without a margin", [this] { WiderLimits(), ShowAll(2); }, false, {0, 20, 5}, 7, 7, true},
      {"no detection", [this] { WiderLimits(), ShowAll(0); }, false, {0, 20, 5}, 0, 0, true},
      // Values no longer shown: withheld, its disabled 0, the one choice 0.
      {"the values no longer shown", [this] { WiderLimits(); }, false, {0, 0, 0}, 9, 0, false},
  };
  int preset = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    EXPECT_EQ(margin.IsAvailable(), c.available);
    if (c.choice[1] == 0 && !Driver().GetIgnoreAvailability()) {
      SDKChoiceHolderC holder;
      margin.GetChoice(holder);
      ASSERT_EQ(holder->GetCount(), 1);
      EXPECT_EQ(holder->GetLong(0), 0);
    } else {
      EXPECT_EQ(MarginChoice(), c.choice);
    }
    const std::string name = "Border " + std::to_string(++preset);
    SelectNewPreset(name.c_str());
    margin.SetLong(0, c.set);
    EXPECT_EQ(margin.GetLong(0), c.reads);
    EXPECT_EQ(SelectedPreset(), c.clears ? "" : name);
    Driver().SetIgnoreAvailability(false);
  }
  EXPECT_EQ(margin.UserGetLong(0), 0) << "the value stored last, kept while withheld";
  EXPECT_TRUE(margin.IsPublic());
  EXPECT_EQ(margin.GetTagID(), 0) << "reached by name";
  EXPECT_EQ(margin.GetTwainInfo(), 0);
}

TEST_F(BorderMarginTest, ARestoreThatChangesTheMarginClearsThePreset) {
  BorderMarginMMDrvC& margin = Tags().BorderMarginMM;
  WiderLimits();
  ShowAll(3);
  margin.SetLong(0, 4);
  margin.SaveValue();
  margin.SetLong(0, 8);
  SelectNewPreset("Restored");
  margin.RestoreValue();
  EXPECT_EQ(margin.GetLong(0), 4);
  EXPECT_EQ(SelectedPreset(), "");
  margin.SaveValue();
  SelectNewPreset("Same");
  margin.RestoreValue();
  EXPECT_EQ(SelectedPreset(), "Same");
  Driver().SetIgnoreAvailability(false);
}

TEST_F(BorderMarginTest, ItsTextsAreItsMillimetresInTheHostsUnit) {
  km::runtime::CurrentLanguage(1033);
  WiderLimits();
  ShowAll(3);
  ASSERT_EQ(SetRational(0x11A, 300), 0);
  struct Case {
    int32_t units, mm;
    const char* text;
  };
  const Case cases[] = {{2, 12, "1.2cm"}, {1, 10, "0.39\""}, {0, 10, "118 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    Tags().Units.SetLong(0, c.units);
    EXPECT_STREQ(Tags().BorderMarginMM.GetChoiceText(c.mm, 0), c.text);  // the range starts at 0
  }
  Driver().SetIgnoreAvailability(false);
}

}  // namespace
