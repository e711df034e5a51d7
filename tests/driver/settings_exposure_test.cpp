// AEAdjustment, the adjustment of the scanner's automatic exposure, as a host finds it through
// ZonMain on the simulated scanner: offered only while automatic brightness is on (a scanner that
// does it, and BrightnessAuto on), over the private record's range and default, which it reads
// while withheld; a change clears the preset, tells the scan panel of Brightness and gives the
// scanner's operation panel the new level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devsim/Registry.h"
#include "settings_rules_fixture.h"

namespace {

constexpr uint16_t kTagAEAdjustment = 0x1417, kTagBrightness = 0x502;
constexpr uint8_t kOpSend = 0x2A;

class ExposureSettingsTest : public lifetest::SettingRulesTest {
 protected:
  void SetUp() override {
    SettingRulesTest::SetUp();
    StartKm310();
    Image(1, 1);  // automatic brightness is the bitonal images'
    ShowPanelOfKind(1);
  }
  // A scanner that does automatic brightness, with AE levels -3 .. 3, 1 by default.
  void ScannerDoesAE() {
    Record().m_AutoBrightness.bEnabled = 1;
    Record().m_nAEAdjustmentMin = -3;
    Record().m_nAEAdjustmentMax = 3;
    Record().m_nAEAdjustmentDefault = 1;
    Changed();
  }
  void AutomaticBrightness(bool bOn) {
    Tags().BrightnessAuto = bOn ? 1 : 0;
    ASSERT_EQ(Tags().BrightnessAuto.GetLong(0), bOn ? 1 : 0);
  }
  static std::vector<uint8_t> Opcodes() {
    std::vector<uint8_t> out;
    for (const auto& cdb : km::devsim::AttachedScanners().front().target->CommandLog()) out.push_back(cdb.at(0));
    return out;
  }
  static void ClearCommands() { km::devsim::AttachedScanners().front().target->ClearCommandLog(); }
};

TEST_F(ExposureSettingsTest, OfferedWhileAutomaticBrightnessIsOn) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    bool available;
    int32_t set, reads;
    bool changed;  // the preset cleared, the scan panel told, the level sent
  };
  const Case cases[] = {
      {"the KM-310 does no automatic brightness: its default 0", [this] { AutomaticBrightness(true); }, false, 2, 0,
       false},
      {"a scanner that does, automatic brightness off: the default", [this] { ScannerDoesAE(), AutomaticBrightness(false); },
       false, 2, 1, false},
      {"automatic brightness on", [this] { ScannerDoesAE(), AutomaticBrightness(true); }, true, 2, 2, true},
      {"the same value again", [this] { ScannerDoesAE(), AutomaticBrightness(true); }, true, 2, 2, false},
      {"beyond the range: its end", [this] { ScannerDoesAE(), AutomaticBrightness(true); }, true, 9, 3, true},
      {"automatic brightness off again: the default", [this] { ScannerDoesAE(), AutomaticBrightness(false); }, false, -2,
       1, false},
  };
  int preset = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    EXPECT_EQ(Tags().AEAdjustment.IsAvailable(), c.available);
    if (c.available) {
      EXPECT_EQ(OfferedRange(kTagAEAdjustment), (Range{-3, 3, 1}));
      EXPECT_EQ(Default(kTagAEAdjustment), 1);
    } else {
      EXPECT_EQ(Offered(kTagAEAdjustment), std::vector<int32_t>{c.reads}) << "the disabled value alone";
    }
    const std::string name = "Exposure " + std::to_string(++preset);
    SelectNewPreset(name.c_str());
    const int notices = PanelNotices(kTagBrightness);
    ClearCommands();
    ASSERT_EQ(Set(kTagAEAdjustment, c.set), 0);
    EXPECT_EQ(Get(kTagAEAdjustment), c.reads);
    EXPECT_EQ(SelectedPreset(), c.changed ? "" : name);
    EXPECT_EQ(PanelNotices(kTagBrightness), notices + (c.changed ? 1 : 0));
    if (c.changed) {
      const std::vector<uint8_t> ops = Opcodes();
      EXPECT_NE(std::find(ops.begin(), ops.end(), kOpSend), ops.end()) << "the operation panel's AE level";
    }
  }
  EXPECT_TRUE(Tags().AEAdjustment.IsPublic());
  EXPECT_EQ(static_cast<uint32_t>(Twain(kTagAEAdjustment)), 0x8014u);
}

}  // namespace
