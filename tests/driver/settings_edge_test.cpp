// Edge emphasis through ZonMain: the switch and its level as the host sees them, the dialogs'
// combined face, and when the model offers them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"
#include "object_zonmain_fixture.h"

namespace {

constexpr uint16_t kEdgeSwitch = 0x1415;
constexpr uint16_t kEdgeLevel = 0x1416;

class EdgeEmphasisHostTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoTagSetC& Open() {
    m_handle = OpenDriver();
    m_driver = DriverOf(m_handle);
    return m_driver->Tags();
  }
  void MoreDialog(bool bOpen) {
    m_driver->m_bInDialog = bOpen ? 1 : 0;
    m_driver->pM->m_iDialogKind = bOpen ? 2 : 0;
  }
  // Text enhancement in the model's mode (3), which takes edge emphasis away.
  void TextEnhancement(bool bOn) { m_driver->Tags().FilterTextEnhancedEx.SetLong(0, bOn ? 1 : 0); }

  PelmoDriverC* m_driver = nullptr;
};

TEST_F(EdgeEmphasisHostTest, TheModelSharpensAtLevelThreeByDefault) {
  PelmoTagSetC& tags = Open();
  EXPECT_EQ(HostGet(kEdgeSwitch), 1);
  EXPECT_EQ(HostGet(kEdgeLevel), 3);
  EXPECT_EQ(HostChoice(kEdgeSwitch), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(HostChoice(kEdgeLevel), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(tags.EdgeEmphasisEx.GetLong(0), 3);
  // The scanner does the emphasis, so the pages' scanner state keeps the software step aside.
  EXPECT_EQ(m_driver->pM->m_bScannerEdge, 1);

  ASSERT_EQ(HostSet(kEdgeLevel, 5), 0);
  EXPECT_EQ(HostGet(kEdgeLevel), 5);
  // Off, the level reads the model's off value, whatever it holds.
  ASSERT_EQ(HostSet(kEdgeSwitch, 0), 0);
  EXPECT_EQ(HostGet(kEdgeLevel), 3);
  EXPECT_EQ(tags.EdgeEmphasisEx.GetLong(0), 3);
  ASSERT_EQ(HostSet(kEdgeSwitch, 1), 0);
  EXPECT_EQ(HostGet(kEdgeLevel), 5);
  // Outside the range, the nearest level.
  ASSERT_EQ(HostSet(kEdgeLevel, 6), 0);
  EXPECT_EQ(HostGet(kEdgeLevel), 5);
  ASSERT_EQ(HostSet(kEdgeLevel, 0), 0);
  EXPECT_EQ(HostGet(kEdgeLevel), 1);
}

TEST_F(EdgeEmphasisHostTest, TheCombinedFaceSwitchesEmphasisOnAtItsLevel) {
  PelmoTagSetC& tags = Open();
  const struct {
    int32_t lSwitchBefore;
    int32_t lSet;
  } cases[] = {{0, 3}, {0, 4}, {1, 1}, {1, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "switch " << c.lSwitchBefore << ", set " << c.lSet);
    ASSERT_EQ(HostSet(kEdgeSwitch, c.lSwitchBefore), 0);
    tags.EdgeEmphasisEx.SetLong(0, c.lSet);
    EXPECT_EQ(HostGet(kEdgeSwitch), 1);
    EXPECT_EQ(HostGet(kEdgeLevel), c.lSet);
    EXPECT_EQ(tags.EdgeEmphasisEx.GetLong(0), c.lSet);
  }
}

TEST_F(EdgeEmphasisHostTest, EmphasisIsOfferedByTheModelAndNotBesideTextEnhancement) {
  PelmoTagSetC& tags = Open();
  const struct {
    const char* name;
    bool bSupported;
    bool bTextEnhanced;
    bool bMoreDialog;
    bool bAvailable;
  } cases[] = {
      {"plain", true, false, false, true},
      {"text enhancement", true, true, false, false},
      {"text enhancement in the More settings dialog", true, true, true, true},
      {"a model without it", false, false, false, false},
      {"a model without it, More settings dialog", false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_driver->pM->m_EdgeEmphasis.bEnabled = c.bSupported ? 1 : 0;
    TextEnhancement(c.bTextEnhanced);
    MoreDialog(c.bMoreDialog);
    // The model and the dialog changed here behind the driver's back: reported as the driver
    // reports its own changes of what settings read.
    SDKReadMemoC::StateChanged();
    EXPECT_EQ(tags.EdgeEmphasis.IsAvailable(), c.bAvailable);
    EXPECT_EQ(tags.EdgeEmphasisEx.IsAvailable(), c.bAvailable);
    EXPECT_EQ(tags.EdgeEmphasisIntensity.IsAvailable(), c.bAvailable);
    // Unavailable, the switch reads off and the levels the model's off value.
    EXPECT_EQ(HostGet(kEdgeSwitch), c.bAvailable ? 1 : 0);
    EXPECT_EQ(HostGet(kEdgeLevel), 3);
    MoreDialog(false);
  }
}

}  // namespace
