// The KM-310's margin settings in millimetres: the model's range and the choice texts in the
// host's unit, with the decimal separator of the user's locale.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/settings/MarginSettings.h"
#include "runtime/vn1.h"
#include "settings_scanarea_zonmain_fixture.h"

namespace {

constexpr uint16_t kMarginXResolution = 0x11A;

using MarginSettingsTest = km::test::ScanAreaZonMainTest;

TEST_F(MarginSettingsTest, TheMarginsOfferTheModelsRangeAMillimetreApart) {
  Open();
  int32_t def = 1;
  const std::vector<int32_t> range = Choice(Tags().Marginmm, &def);
  ASSERT_EQ(range.size(), 21u);
  EXPECT_EQ(range.front(), -10);
  EXPECT_EQ(range.back(), 10);
  EXPECT_EQ(def, 0);
  EXPECT_EQ(Choice(Tags().MarginLengthEx), range);
}

TEST_F(MarginSettingsTest, ChoiceTextsShowTheMarginInTheHostsUnitAndLocale) {
  Open();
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
    Tags().Units.SetLong(0, c.units);
    km::runtime::CurrentLanguage(c.language);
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
