// The paper check and the paper position reset.
#include <gtest/gtest.h>

#include "commands_panel_fixture.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

using PaperCheck = PanelCommandsTest;

TEST_F(PaperCheck, DocumentInTheFeeder) {
  OpenScanner();
  EXPECT_TRUE(panel.GetReadPaperCheck());
  // READ of data type 0x8B with a length of one byte; the check takes a single command.
  EXPECT_EQ(Commands(), std::vector<Bytes>{Cdb({0x28, 0, 0x8B, 0, 0, 0, 0, 0, 1, 0})});
}

TEST_F(PaperCheck, EmptyFeeder) {
  devsim::SimConfig config = Usb();
  // The generated sheets must be removed before the scanner is opened with this configuration; the
  // assertion below confirms that the feeder really starts empty.
  config.generated.clear();
  OpenScanner(config);
  ASSERT_EQ(Scanner().SheetsInFeeder(), 0u);
  EXPECT_FALSE(panel.GetReadPaperCheck());
}

TEST_F(PaperCheck, SimulatedConnectionHasPaperWhileCtrlIsHeld) {
  OpenSimulation();
  EXPECT_FALSE(panel.GetReadPaperCheck());
  // The key is looked at on each call: pressing it turns the answer to true and releasing it turns
  // it back.
  platform::SetKeyState(VK_CONTROL, true);
  EXPECT_TRUE(panel.GetReadPaperCheck());
  platform::SetKeyState(VK_CONTROL, false);
  EXPECT_FALSE(panel.GetReadPaperCheck());
}

TEST_F(PaperCheck, CtrlMeansNothingOnARealScanner) {
  devsim::SimConfig config = Usb();
  // The feeder is empty, so a true answer could only come from the Ctrl key.
  config.generated.clear();
  OpenScanner(config);
  platform::SetKeyState(VK_CONTROL, true);
  EXPECT_FALSE(panel.GetReadPaperCheck());
}

TEST_F(PaperCheck, NoPageIsNoDocumentAndOtherFailuresAreThrown) {
  OpenScanner();
  SetWriteLogMode(1);
  // This code, thrown by the read, is turned into the answer false, and the log still gets its
  // "End" line.
  io.fail = [](const Bytes&) { return ZON_ERR_NOPAGE; };
  EXPECT_FALSE(panel.GetReadPaperCheck());
  std::vector<std::string> both = {"GetReadPaperCheck Start", "GetReadPaperCheck End"};
  EXPECT_EQ(LogLines(), both);
  io.fail = [](const Bytes&) { return ZON_ERR_PAPERJAM; };
  EXPECT_EQ(CodeOf([&] { panel.GetReadPaperCheck(); }), ZON_ERR_PAPERJAM);
  // On a failure that is passed on, the last line is the thrown code and not "GetReadPaperCheck
  // End".
  EXPECT_NE(LogLines().back().find("throw -4426"), std::string::npos);
}

TEST_F(PaperCheck, ResetPaperPosition) {
  struct Case {
    const char* name;
    int32_t failFirst, failSecond;
    bool answer;
    std::vector<int32_t> positions;
  };
  // The reset asks for position 1, then 2. The host records a position before it throws, so a
  // failure at the first leaves {1} and one at the second {1, 2}.
  const Case cases[] = {
      {"both succeed", 0, 0, true, {1, 2}},
      {"no page at the first", ZON_ERR_NOPAGE, 0, false, {1}},
      {"no page at the second", 0, ZON_ERR_NOPAGE, false, {1, 2}},
      // Any other failure answers true and is passed on to nobody.
      {"jam at the second", 0, ZON_ERR_PAPERJAM, true, {1, 2}},
      {"jam at the first", ZON_ERR_PAPERJAM, 0, true, {1}},
  };
  for (const Case& c : cases) {
    host.positions.clear();
    host.positionFail.clear();
    // A code of 0 gets no entry in the map, and ObjectPosition returns normally for a position
    // without one.
    if (c.failFirst) host.positionFail[1] = c.failFirst;
    if (c.failSecond) host.positionFail[2] = c.failSecond;
    // Starts as the opposite of the expected answer, so the check fails if the call throws before
    // it assigns a value.
    bool answer = !c.answer;
    EXPECT_EQ(CodeOf([&] { answer = panel.ResetPaperPosition(); }), 0) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(host.positions, c.positions) << c.name;
  }
}

}  // namespace
}  // namespace km::test
