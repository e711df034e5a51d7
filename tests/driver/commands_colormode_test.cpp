// The scanner's colour verdict for the side being processed.
#include <gtest/gtest.h>

#include "commands_panel_fixture.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"

namespace km::test {
namespace {

class ColorMode : public PanelCommandsTest {
 protected:
  // The policy and the journal belong to the platform layer and not to the fixture, so they would
  // otherwise carry over into the next test.
  void TearDown() override {
    platform::SetMessageBoxPolicy(nullptr);
    platform::ClearMessageBoxJournal();
    PanelCommandsTest::TearDown();
  }
};

TEST_F(ColorMode, NothingScannedIsBinary) {
  OpenScanner();
  SetWriteLogMode(1);
  data.m_bFrontSide = 1;
  EXPECT_FALSE(panel.GetColorMode());
  // The verdict is a read of data type A0 with a length of 8 bytes, four for each side.
  EXPECT_EQ(Commands(), std::vector<Bytes>{Cdb({0x28, 0, 0xA0, 0, 0, 0, 0, 0, 8, 0})});
  std::vector<std::string> log = {"GetColorMode Start", "This page is binary"};
  EXPECT_EQ(LogLines(), log);
}

// Byte 0 decides for the front and byte 4 for the back. The other side's half is ignored, and so
// is a line count whose verdict byte is zero, as in the last row.
TEST_F(ColorMode, VerdictOfTheCurrentSide) {
  OpenScanner();
  struct Case {
    const char* name;
    BYTE front;
    Bytes verdict;
    bool colour;
  };
  const Case cases[] = {
      {"front colour, 64 lines", 1, {0x01, 0x00, 0x40, 0, 0, 0, 0, 0}, true},
      {"the same on the back", 0, {0x01, 0x00, 0x40, 0, 0, 0, 0, 0}, false},
      {"back colour", 0, {0, 0, 0, 0, 0x01, 0x00, 0x10, 0}, true},
      {"front binary, back colour", 1, {0, 0, 0, 0, 0x01, 0x00, 0x10, 0}, false},
      {"any non-zero byte", 1, {0x80, 0, 0, 0, 0, 0, 0, 0}, true},
      {"lines without a verdict", 1, {0x00, 0x01, 0x00, 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    io.replies[0xA0] = c.verdict;
    data.m_bFrontSide = c.front;
    EXPECT_EQ(panel.GetColorMode(), c.colour) << c.name;
  }
}

// The missing page is the one failure turned into an answer; a paper jam reaches the caller with
// its code.
TEST_F(ColorMode, NoPageIsBinaryAndOtherFailuresAreThrown) {
  OpenScanner();
  io.fail = [](const Bytes&) { return ZON_ERR_NOPAGE; };
  EXPECT_FALSE(panel.GetColorMode());
  io.fail = [](const Bytes&) { return ZON_ERR_PAPERJAM; };
  EXPECT_EQ(CodeOf([&] { panel.GetColorMode(); }), ZON_ERR_PAPERJAM);
}

TEST_F(ColorMode, SimulatedPageIsColourWhileCtrlIsHeld) {
  OpenSimulation();
  for (BYTE front : {1, 0}) {
    data.m_bFrontSide = front;
    EXPECT_FALSE(panel.GetColorMode());
    platform::SetKeyState(VK_CONTROL, true);
    EXPECT_TRUE(panel.GetColorMode());
    // The key is released in each round so that the back side also starts with the key up.
    platform::SetKeyState(VK_CONTROL, false);
  }
}

// The user's answer wins in both directions: No overrules a colour verdict, and Yes overrules an
// all-zero reply.
TEST_F(ColorMode, DebugOptionLetsTheUserDecide) {
  OpenScanner();
  host.options["DebugACD"] = 1;
  data.m_bFrontSide = 1;
  io.replies[0xA0] = {0x01, 0, 0x40, 0, 0, 0, 0, 0};
  platform::SetMessageBoxPolicy([](const platform::MessageBoxRecord&) { return IDNO; });
  EXPECT_FALSE(panel.GetColorMode());
  io.replies[0xA0] = Bytes(8, 0);
  platform::SetMessageBoxPolicy([](const platform::MessageBoxRecord&) { return IDYES; });
  EXPECT_TRUE(panel.GetColorMode());
  auto boxes = platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Is this page color?");
  EXPECT_EQ(boxes[0].caption, "ACD");
  // The mask keeps only the button bits, so an icon or other flags in the type do not matter here.
  EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_YESNO);
}

}  // namespace
}  // namespace km::test
