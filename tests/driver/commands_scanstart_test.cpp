// DEFINE SCAN MODE, OBJECT POSITION, SCAN and STOP BATCH as the scanner receives them.
#include <gtest/gtest.h>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "commands_fixture.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

// Fixture for the base command class. It adds access to the driver log and a view of the received
// commands paired with their data; opening the scanner is left to the tests, since some need a
// special configuration or an unopened device.
class ScanStart : public CommandsTest {
 protected:
  void TearDown() override {
    // Logging is switched by free functions and so outlives the fixture object. It is turned off
    // and the file closed before the base class tears down, or a test that turned it on would
    // affect the next.
    SetWriteLogMode(0);
    CloseDriverLog();
    CommandsTest::TearDown();
  }
  std::string Log() { return DriverLogText(m_root); }
  // Every command block and its data-out bytes since the log was last cleared.
  static std::vector<std::pair<Bytes, Bytes>> Received() {
    std::vector<std::pair<Bytes, Bytes>> out;
    auto scanners = devsim::AttachedScanners();
    auto cdbs = scanners[0].target->CommandLog();
    auto data = scanners[0].target->DataOutLog();
    // The two logs are matched by index, which relies on the data log having an entry for each
    // command, empty where nothing was sent.
    for (size_t i = 0; i < cdbs.size(); ++i) out.emplace_back(cdbs[i], data[i]);
    return out;
  }
  // Front and back windows at 100 dpi, grey.
  void SendWindows() {
    // Window 0 is the front and window 1 the back. Scan needs them set beforehand, and the log is
    // cleared afterwards so that a test sees just what follows.
    commands.SetWindowPrepare(0, 0, 1, 8, 100, 100, 0, 0, 0);
    commands.SetWindowPrepare(1, 0, 1, 8, 100, 100, 0, 0, 0);
    ClearCommands();
  }
};

TEST_F(ScanStart, DefineScanModeSendsTheBatchBitAndKeepsIt) {
  OpenScanner();
  // The sevens stand in the arguments this class doesn't use: the page below is the same fixed 20
  // bytes, with batch alone deciding byte 10.
  EXPECT_EQ(commands.DefineScanMode(1, 7, 7, 7, 7, 7), 0);
  auto received = Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, Cdb({0xD6, 0x10, 0, 0, 0x14, 0}));
  EXPECT_EQ(received[0].second,
            Bytes({0, 0, 0, 0, 0x32, 0x0E, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(commands.data.bBatchMode);

  // Only the low bit of batch counts: 2 is even and gives 0x00, while 3 and -1 are odd and give
  // 0x40. The stored flag follows the same bit, not whether the argument is nonzero.
  struct Case {
    int32_t batch;
    uint8_t byte10;
  } cases[] = {{0, 0x00}, {2, 0x00}, {3, 0x40}, {-1, 0x40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    ClearCommands();
    commands.DefineScanMode(c.batch, 0, 0, 0, 0, 0);
    EXPECT_EQ(Received()[0].second[10], c.byte10);
    EXPECT_EQ(commands.data.bBatchMode, c.byte10 != 0);
  }
}

TEST_F(ScanStart, AFailedDefineScanModeHasKeptTheBatchFlag) {
  // With a pass-through that was never opened, the command fails before it can reach a scanner.
  // The flag is still set, so it is stored before sending and is not taken back on failure.
  TestPassthrough unopened;
  TestCommands lone(unopened, base);
  EXPECT_EQ(CodeOf([&] { lone.DefineScanMode(1, 0, 0, 0, 0, 0); }), ZON_ERR_NODEVICE);
  EXPECT_TRUE(lone.data.bBatchMode);
}

TEST_F(ScanStart, ObjectPositionSendsTheLowThreeBitsOfTheFunction) {
  OpenScanner();
  // The argument and the value expected in the command block: 9 is binary 1001, and its low three
  // bits give 1.
  struct Case {
    uint8_t function;
    uint8_t sent;
  } cases[] = {{1, 1}, {9, 1}, {2, 2}, {0, 0}};  // load, load, absolute (a sheet is in), unload
  // The order of the cases matters: the loads put in the sheet that absolute positioning needs,
  // and the final unload takes it out again, which sets up the refusal after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.function));
    ClearCommands();
    EXPECT_EQ(commands.ObjectPosition(c.function), 0);
    EXPECT_EQ(Commands(), std::vector<Bytes>{Cdb({0x31, c.sent, 0, 0, 0, 0, 0, 0, 0, 0})});
  }
  // Absolute positioning with no sheet in the paper path is refused, and the code passes on.
  EXPECT_NE(CodeOf([&] { commands.ObjectPosition(2); }), 0);
}

TEST_F(ScanStart, AnEmptyFeederFailsTheLoad) {
  devsim::SimConfig empty = Usb();
  // Removes the generated pages from the configuration, so the feeder has no sheet to load.
  empty.generated.clear();
  OpenScanner(empty);
  EXPECT_NE(CodeOf([&] { commands.ObjectPosition(1); }), 0);
}

TEST_F(ScanStart, ScanNamesTheWindowsAndClearsOneReSamplingCounter) {
  // The front argument alone picks the counter that is cleared, 0 for front and 1 for back, in
  // simplex and duplex alike. Duplex decides how many window numbers are sent.
  struct Case {
    bool duplex, front;
    uint8_t count;
    Bytes windows;
    int32_t frontCounter, backCounter;
  } cases[] = {
      {true, true, 2, {0x00, 0x01}, 0, 5},
      {true, false, 2, {0x00, 0x01}, 5, 0},
      {false, false, 1, {0x00}, 5, 0},  // simplex always scans the front window here
      {false, true, 1, {0x00}, 0, 5},
  };
  devsim::SimConfig config = Usb();
  config.repeat = 4;
  OpenScanner(config);
  SendWindows();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "duplex " << c.duplex << " front " << c.front);
    // Both counters start from 5, so the one cleared and the one kept can be told apart.
    commands.data.alReSamplingCounter[0] = commands.data.alReSamplingCounter[1] = 5;
    commands.data.bScanStarted = false;
    // Unloads the sheet left by the previous case. This comes before the log is cleared, so the
    // SCAN is the one command expected in it.
    commands.ObjectPosition(0);
    ClearCommands();
    EXPECT_EQ(commands.Scan(c.duplex, c.front), 0);
    EXPECT_TRUE(commands.data.bScanStarted) << "windows now keep to their recorded rectangles";
    auto received = Received();
    ASSERT_EQ(received.size(), 1u);
    // The fifth byte is the length of the window list that follows, one byte for each window.
    EXPECT_EQ(received[0].first, Cdb({0x1B, 0, 0, 0, c.count, 0}));
    EXPECT_EQ(received[0].second, c.windows);
    EXPECT_EQ(commands.data.alReSamplingCounter[0], c.frontCounter);
    EXPECT_EQ(commands.data.alReSamplingCounter[1], c.backCounter);
  }
}

TEST_F(ScanStart, AFailedScanKeepsBothCountersAndLogsNoEnd) {
  OpenScanner();  // no window set: the scanner refuses the SCAN
  SetWriteLogMode(1);
  // Two different values, so that clearing or exchanging the counters would both be noticed.
  commands.data.alReSamplingCounter[0] = 3;
  commands.data.alReSamplingCounter[1] = 4;
  EXPECT_NE(CodeOf([&] { commands.Scan(false, true); }), 0);
  EXPECT_FALSE(commands.data.bScanStarted);
  EXPECT_EQ(commands.data.alReSamplingCounter[0], 3);
  EXPECT_EQ(commands.data.alReSamplingCounter[1], 4);
  const std::string log = Log();
  // The opening line is written before the command goes out, while the counter and end lines
  // depend on its success. A log that stops after the first therefore marks a refused scan.
  EXPECT_NE(log.find("Scan command Simplex"), std::string::npos);
  EXPECT_EQ(log.find("Counter Clear"), std::string::npos);
  EXPECT_EQ(log.find("Scan command end"), std::string::npos);
}

TEST_F(ScanStart, StopBatchSendsSixBytes) {
  OpenScanner();
  EXPECT_EQ(commands.StopBatch(), 0);
  EXPECT_EQ(Commands(), std::vector<Bytes>{Cdb({0xD8, 0, 0, 0, 0, 0})});
  // Without an open device, stopping a batch and moving a sheet both pass on the device error
  // instead of ignoring it.
  TestPassthrough unopened;
  TestCommands lone(unopened, base);
  EXPECT_EQ(CodeOf([&] { lone.StopBatch(); }), ZON_ERR_NODEVICE);
  EXPECT_EQ(CodeOf([&] { lone.ObjectPosition(1); }), ZON_ERR_NODEVICE);
}

}  // namespace
}  // namespace km::test
