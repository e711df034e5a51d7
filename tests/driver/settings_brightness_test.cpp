// The per-side brightness and contrast settings, the user's contrast, and window 1's manual
// values copied back into the user's settings.
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/core/ModelDefinition.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"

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
  tags.BrightnessBack.SetLong(0, -2);
  EXPECT_EQ(tags.BrightnessManualBack.GetLong(0), 160);
  EXPECT_EQ(tags.BrightnessAutoBack.GetLong(0), 0);
  EXPECT_EQ(tags.BrightnessFront.GetLong(0), -3);
}

TEST_F(SettingsBrightnessTest, SideAndUserContrastTakeZeroAsAutomatic) {
  PelmoTagSetC& tags = Open();
  struct Side {
    SDKTagBaseC& composite;
    SDKTagBaseC& automatic;
    SDKTagBaseC& manual;
  };
  for (const Side& s : {Side{tags.ContrastFront, tags.ContrastAutoFront, tags.ContrastManualFront},
                        Side{tags.ContrastBack, tags.ContrastAutoBack, tags.ContrastManualBack},
                        Side{tags.ContrastUser, tags.ContrastAutoUser, tags.ContrastManualUser}}) {
    SCOPED_TRACE(s.composite.GetName());
    s.composite.SetLong(0, 5);
    EXPECT_EQ(s.automatic.GetLong(0), 0);
    EXPECT_EQ(s.manual.GetLong(0), 5);
    EXPECT_EQ(s.composite.GetLong(0), 5);
    s.composite.SetLong(0, 0);
    EXPECT_EQ(s.automatic.GetLong(0), 1);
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

TEST_F(SettingsBrightnessTest, WindowOnesManualValuesGoBackToTheUsersSettings) {
  PelmoTagSetC& tags = Open();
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

}  // namespace
