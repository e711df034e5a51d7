// The scan panel's rule of TransferMode, BorderMarginMM and AEAdjustment on the KM-310 started
// through ZonMain with the scan-panel library: without a panel window, and on a panel of kind 1,
// each is on the panel as it is available; panels of kinds 2 and 8 show none of them; a panel of
// kind 4 shows the exposure adjustment only.
#include <gtest/gtest.h>

#include <cstdint>

#include "settings_rules_fixture.h"

namespace {

class PanelRuleTest : public lifetest::SettingRulesTest {
 protected:
  void SetUp() override {
    SettingRulesTest::SetUp();
    StartKm310();
    Image(1, 1);
  }
  // Each of the three available: a scanner with the JPEG transfer (offered for bitonal settings
  // in the More settings), detection with a border margin while all values show, automatic
  // brightness done by the scanner.
  void OfferAll(bool bOffer) {
    DriverPrivateData& record = Record();
    record.m_abTransferFeatures[2] = bOffer ? 1 : 0;
    record.m_AutoBrightness.bEnabled = bOffer ? 1 : 0;
    Driver().m_bInDialog = bOffer ? 1 : 0;
    record.m_iDialogKind = bOffer ? 2 : 0;
    Tags().BrightnessAuto = 1;
    Driver().SetIgnoreAvailability(true);
    Tags().BorderMode.SetLong(0, bOffer ? 3 : 0);
    Changed();
  }
  void TearDown() override {
    Driver().SetIgnoreAvailability(false);
    Driver().m_bInDialog = 0;
    SettingRulesTest::TearDown();
  }
};

TEST_F(PanelRuleTest, EachSettingIsOnThePanelKindsItsRuleAllows) {
  struct Case {
    uint32_t kind;
    bool transfer, border, exposure;
  };
  const Case cases[] = {
      {0, true, true, true},  {1, true, true, true},    {2, false, false, false},
      {4, false, false, true}, {8, false, false, false},
  };
  PelmoTagSetC& tags = Tags();
  for (bool bOffered : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind << (bOffered ? "" : ", withheld"));
      ShowPanelOfKind(c.kind);
      OfferAll(bOffered);
      ASSERT_EQ(tags.TransferMode.IsAvailable(), bOffered);
      ASSERT_EQ(tags.BorderMarginMM.IsAvailable(), bOffered);
      ASSERT_EQ(tags.AEAdjustment.IsAvailable(), bOffered);
      EXPECT_EQ(tags.TransferMode.IsAvailableOnPanel(), bOffered && c.transfer);
      EXPECT_EQ(tags.BorderMarginMM.IsAvailableOnPanel(), bOffered && c.border);
      EXPECT_EQ(tags.AEAdjustment.IsAvailableOnPanel(), bOffered && c.exposure);
    }
  }
}

}  // namespace
