/*
 * Feeds presses and releases in through SetKeyState and checks what GetAsyncKeyState, GetKeyState
 * and GetKeyboardState then report.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  // Key state outlives a test, so it is reset on both sides; a leftover press or toggle would
  // change later results.
  void SetUp() override { km::platform::ResetKeyboard(); }
  void TearDown() override { km::platform::ResetKeyboard(); }
  // Only the top bit means down, so a state of 1 counts as up.
  static bool Down(SHORT state) { return (static_cast<uint16_t>(state) & 0x8000) != 0; }
};

TEST_F(KeyboardTest, KeysAreUpUntilSet) {
  EXPECT_FALSE(Down(GetAsyncKeyState(VK_CONTROL)));
  km::platform::SetKeyState(VK_CONTROL, true);
  EXPECT_TRUE(Down(GetAsyncKeyState(VK_CONTROL)));
  EXPECT_TRUE(Down(GetKeyState(VK_CONTROL)));
  km::platform::SetKeyState(VK_CONTROL, false);
  EXPECT_FALSE(Down(GetAsyncKeyState(VK_CONTROL)));
  // Codes just outside 0 to 255 read as 0.
  EXPECT_EQ(GetAsyncKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(256), 0);
}

TEST_F(KeyboardTest, SidesCountAsTheGenericKey) {
  km::platform::SetKeyState(VK_RSHIFT, true);
  EXPECT_TRUE(Down(GetAsyncKeyState(VK_SHIFT)));
  // The right key sets the generic one, not its left twin.
  EXPECT_FALSE(Down(GetAsyncKeyState(VK_LSHIFT)));
  km::platform::SetKeyState(VK_LMENU, true);
  EXPECT_TRUE(Down(GetKeyState(VK_MENU)));
}

TEST_F(KeyboardTest, PressedSinceLastAskAndToggles) {
  km::platform::SetKeyState(VK_ESCAPE, true);
  km::platform::SetKeyState(VK_ESCAPE, false);
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 1);  // up, but pressed since the last ask
  // The previous call used up the pressed bit.
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);

  km::platform::SetKeyState(VK_CAPITAL, true);
  km::platform::SetKeyState(VK_CAPITAL, false);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  // A second press flips the toggle bit back from 1 to 0.
  km::platform::SetKeyState(VK_CAPITAL, true);
  km::platform::SetKeyState(VK_CAPITAL, false);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);

  BYTE keys[256];
  km::platform::SetKeyState('A', true);
  ASSERT_TRUE(GetKeyboardState(keys));
  // Here each key has one byte, so down is 0x80, not 0x8000.
  EXPECT_EQ(keys[static_cast<BYTE>('A')] & 0x80, 0x80);
  EXPECT_EQ(keys[static_cast<BYTE>('B')], 0);
}

}  // namespace
