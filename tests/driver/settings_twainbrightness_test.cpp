// TwainBrightness, the TWAIN front end's threshold over the manual brightness, as a host finds it
// through ZonMain on the simulated scanner: offered for bitonal images, where it mirrors and sets
// BrightnessManual (0 standing for the lowest level 1); withheld for grey and colour, where it
// reads its disabled 128; its range 0 .. 255 whatever the host's choice changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings_rules_fixture.h"

namespace {

// Drives one setting through host messages and checks it against the driver's own tag objects. The
// fixture starts the driver before each test and wraps the rational messages, in which a value
// travels as a pair of int32_t, numerator then denominator. The tests then switch the image type,
// set a value from the host, and compare what the host reads with what BrightnessManual holds.
constexpr uint16_t kTagTwainBrightness = 0x87D;

class TwainBrightnessTest : public lifetest::SettingRulesTest {
 protected:
  void SetUp() override {
    SettingRulesTest::SetUp();
    StartKm310();
  }
  int32_t Manual() { return Tags().BrightnessManual.GetLong(0); }
  std::vector<SDKRatC> OfferedRationals() {
    uint16_t n = 0;
    EXPECT_EQ(m_instance->Send(ZON_CHOICE_GET_COUNT, kTagTwainBrightness, reinterpret_cast<uintptr_t>(&n)), 0);
    std::vector<SDKRatC> values;
    for (uint16_t i = 0; i < n; ++i) {
      // Starts as -1/-1 so that an item the driver fails to fill shows up as a wrong value in the
      // caller's comparison; the result of this send is not checked.
      int32_t value[2] = {-1, -1};
      // The item index goes in the upper 16 bits and the tag in the lower: item 1 is sent as
      // 0x1087D.
      m_instance->Send(ZON_CHOICE_GET_RATIONAL, (static_cast<uintptr_t>(i) << 16) | kTagTwainBrightness,
                       reinterpret_cast<uintptr_t>(value));
      values.emplace_back(value[0], value[1]);
    }
    return values;
  }
  // Hides the inherited Default that takes a tag, so inside this fixture the plain name means the
  // rational default.
  SDKRatC Default() {
    int32_t value[2] = {-1, -1};
    EXPECT_EQ(m_instance->Send(ZON_TAG_GET_RATIONAL_DEF, kTagTwainBrightness, reinterpret_cast<uintptr_t>(value)), 0);
    return SDKRatC(value[0], value[1]);
  }
};

TEST_F(TwainBrightnessTest, BitonalImagesMirrorTheManualBrightnessOthersReadTheMiddle) {
  struct Case {
    const char* name;
    int32_t spp, bps;
    bool available;
    int32_t set;     // the host's whole value
    SDKRatC reads;   // what the host reads back
    int32_t manual;  // BrightnessManual afterwards
  };
  // The rows share one driver and their order matters: the third leaves the manual brightness at
  // 255, and the withheld rows expect that 255 still there after their 40 is dropped.
  const Case cases[] = {
      {"bitonal: a level", 1, 1, true, 200, SDKRatC(200), 200},
      {"bitonal: 0 is the lowest level, 1", 1, 1, true, 0, SDKRatC(0), 1},
      {"bitonal: beyond the range, its end", 1, 1, true, 300, SDKRatC(255), 255},
      {"grey: withheld, the middle", 1, 8, false, 40, SDKRatC(128), 255},
      {"colour: withheld, the middle", 3, 8, false, 40, SDKRatC(128), 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image(c.spp, c.bps);
    EXPECT_EQ(Tags().TwainBrightness.IsAvailable(), c.available);
    if (c.available) {
      EXPECT_EQ(OfferedRange(kTagTwainBrightness), (Range{0, 255, 1}));
      EXPECT_EQ(Default(), SDKRatC(128));
    } else {
      EXPECT_EQ(OfferedRationals(), std::vector<SDKRatC>{SDKRatC(128)});
    }
    // A withheld set still answers 0, so only the reads below show that the value was not taken.
    ASSERT_EQ(SetRational(kTagTwainBrightness, c.set), 0);
    EXPECT_EQ(GetRational(kTagTwainBrightness), c.reads);
    // Back to bitonal before the manual brightness is read, so every row is compared under the
    // same image type.
    Image(1, 1);
    EXPECT_EQ(Manual(), c.manual) << "set in every window";
  }
  EXPECT_FALSE(Tags().TwainBrightness.IsPublic());
  EXPECT_EQ(static_cast<uint32_t>(Twain(kTagTwainBrightness)), 0x801123u);
}

TEST_F(TwainBrightnessTest, AManualBrightnessSetElsewhereIsReadBack) {
  Image(1, 1);
  ASSERT_EQ(SetRational(kTagTwainBrightness, 150), 0);
  ASSERT_EQ(Manual(), 150);
  Tags().BrightnessManual = 90;
  EXPECT_EQ(GetRational(kTagTwainBrightness), SDKRatC(90));
  // The qualified call bypasses the tag's own override and reads the value the base class holds,
  // which must now be 90 and not the 150 set earlier.
  EXPECT_EQ(Tags().TwainBrightness.SDKTagRatC::GetRational(0), SDKRatC(90)) << "and stored";
}

TEST_F(TwainBrightnessTest, TheHostsChoiceChangesLeaveTheRange) {
  Image(1, 1);
  const int32_t level[2] = {100, 1};
  // Both changes are accepted with 0, yet the offered range must stay whole after each.
  for (uint16_t wFlag : {1, 4}) {
    ASSERT_EQ(m_instance->Send(ZON_CHOICE_MODIFY_RATIONAL, (static_cast<uintptr_t>(wFlag) << 16) | kTagTwainBrightness,
                               reinterpret_cast<uintptr_t>(level)),
              0);
    EXPECT_EQ(OfferedRange(kTagTwainBrightness), (Range{0, 255, 1})) << wFlag;
  }
}

}  // namespace
