// ZON_DRV_SWAP_WINDOWS: every per-window setting of two windows changes places.
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "object_zonmain_fixture.h"

namespace {

// Fixture that opens a driver through ZonMain and works on the object behind the handle, so a test
// can swap by command and read the settings directly.
class WindowSwapHostTest : public km::test::ZonMainDriverTest {
 protected:
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    m_handle = OpenDriver();
    m_driver = DriverOf(m_handle);
    // A fatal failure in SetUp keeps the test body from running on a null driver.
    ASSERT_NE(m_driver, nullptr);
    // The KM-310's two windows a side.
    m_driver->pM->m_nWindowCountFrontMax = 2;
    m_driver->pM->m_nWindowCountBackMax = 2;
  }
  // Mode answers for the selected window, so the window asked for is selected for the read and the
  // earlier selection put back. The tests can thus check the selection after reading modes.
  int32_t ModeOf(int32_t lWindow) {
    const int32_t lBefore = m_driver->GetWindowValue();
    m_driver->SelectWindowValue(lWindow);
    const int32_t lMode = m_driver->Tags().Mode.GetLong(0);
    m_driver->SelectWindowValue(lBefore);
    return lMode;
  }
  // Leaves window 0 selected, not the earlier one, so a test selects its own window after its
  // SetMode calls.
  void SetMode(int32_t lWindow, int32_t lMode) {
    m_driver->SelectWindowValue(lWindow);
    m_driver->Tags().Mode.SetLong(0, lMode);
    m_driver->SelectWindowValue(0);
  }
  int32_t Swap(int32_t lFirst, int32_t lSecond) {
    return ZonMain(m_handle, ZON_DRV_SWAP_WINDOWS, static_cast<uint32_t>(lFirst), static_cast<uint32_t>(lSecond));
  }

  uint32_t m_handle = 0;
  PelmoDriverC* m_driver = nullptr;
};

TEST_F(WindowSwapHostTest, TwoWindowsChangePlacesAndBackAgain) {
  SetMode(1, 0x308);
  SetMode(2, 0x108);
  SetMode(-1, 0x101);
  // Each pass swaps twice and so ends with the modes it began with.
  for (int32_t lSelected : {0, 2}) {
    SCOPED_TRACE(lSelected);
    m_driver->SelectWindowValue(lSelected);
    ASSERT_EQ(Swap(1, 2), 0);
    EXPECT_EQ(m_driver->GetWindowValue(), lSelected);
    EXPECT_FALSE(m_driver->GetIgnoreAvailability());
    EXPECT_EQ(ModeOf(1), 0x108);
    EXPECT_EQ(ModeOf(2), 0x308);
    EXPECT_EQ(ModeOf(-1), 0x101);
    ASSERT_EQ(Swap(1, 2), 0);
    EXPECT_EQ(ModeOf(1), 0x308);
    EXPECT_EQ(ModeOf(2), 0x108);
    EXPECT_EQ(m_driver->GetWindowValue(), lSelected);
  }
  // A front and a back window.
  m_driver->SelectWindowValue(0);
  // Window 1 holds 0x308 again here and window -1 still 0x101.
  ASSERT_EQ(Swap(1, -1), 0);
  EXPECT_EQ(ModeOf(1), 0x101);
  EXPECT_EQ(ModeOf(-1), 0x308);
}

TEST_F(WindowSwapHostTest, AWindowOutsideTheModelsIsRefusedBeforeAnythingChanges) {
  SetMode(1, 0x308);
  SetMode(2, 0x108);
  // With two windows a side, 3, -3 and 0x7FFF do not exist; the bad number comes first or second.
  for (auto [lFirst, lSecond] : {std::pair{1, 3}, std::pair{-3, 1}, std::pair{0x7FFF, 2}}) {
    SCOPED_TRACE(lFirst);
    EXPECT_EQ(Swap(lFirst, lSecond), ZON_ERR_PARAM);
    EXPECT_EQ(ModeOf(1), 0x308);
    EXPECT_EQ(ModeOf(2), 0x108);
    EXPECT_EQ(m_driver->GetWindowValue(), 0);
  }
}

TEST_F(WindowSwapHostTest, OneWindowASideSwapsNothing) {
  m_driver->pM->m_nWindowCountFrontMax = 1;
  m_driver->pM->m_nWindowCountBackMax = 1;
  SetMode(1, 0x308);
  SetMode(-1, 0x101);
  // Answers 0, not ZON_ERR_PARAM, yet both modes stay.
  EXPECT_EQ(Swap(1, -1), 0);
  EXPECT_EQ(ModeOf(1), 0x308);
  EXPECT_EQ(ModeOf(-1), 0x101);
}

}  // namespace
