// A batch's start, cancel and finish against the simulated scanner: what the scanner is sent and
// how the batch ends with an empty feeder, under manual feed with the operation panel, on a
// cancel, and at the batch's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "devsim/Registry.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/vscan/SenseData.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "platform/timeapi.h"
#include "settings_driver_fixture.h"

namespace {

using km::test::CodeOf;

// The settings of the table, the commands of the transport; the operation panel's wait answers
// what the test sets.
class ScannerBatchDriver : public km::test::SettingsDriver {
 public:
  // The keys of the next waits in turn, then waitFlags.
  uint32_t PanelSeparation(void*, int32_t, int32_t) override {
    ++waits;
    if (!waitAnswers.empty()) {
      const uint32_t keys = waitAnswers.front();
      waitAnswers.erase(waitAnswers.begin());
      return keys;
    }
    return waitFlags;
  }
  bool CreateScanPanel(int32_t) override { return false; }
  // Reading FrontBack recomputes the both-sides flag from the sides asked for, as the setting does.
  int32_t SettingLong(TagMember member) override {
    if (member == TagMember::FrontBack) pM->m_bDuplex = SettingsDriver::SettingLong(TagMember::ScanType) == 4 ? 1 : 0;
    return SettingsDriver::SettingLong(member);
  }
  // The suite speaks to the simulated scanner straight through its transport, without the virtual
  // scanner library, which the re-sampling decision would otherwise switch on.
  bool UsedVirtualScanner() override { return true; }
  int32_t waits = 0;
  uint32_t waitFlags = 0;
  std::vector<uint32_t> waitAnswers;

 protected:
  // A not-ready scanner reads as ZON_ERR_NOTREADY, as the model's sense table has it.
  void CheckError(int32_t iCode, void* pStatusRecord) override {
    try {
      SettingsDriver::CheckError(iCode, pStatusRecord);
    } catch (int32_t thrown) {
      if (thrown != ZON_ERR_SCSIERROR) throw;
      SenseData sense;
      RequestSense(&sense);
      if (sense.SenseKey.Get() == 2) throw ZON_ERR_NOTREADY;
      throw;
    }
  }
};

class ScannerBatch : public km::test::TransportTest {
 protected:
  // A scanner with `sheets` pages in its feeder.
  void Attach(size_t sheets, uint32_t notReady = 0) {
    Install("sti");
    km::devsim::SimConfig config = Usb();
    if (sheets == 0) config.generated.clear();
    config.repeat = static_cast<uint32_t>(std::max<size_t>(1, sheets));
    config.faults.notReadyCount = notReady;
    km::devsim::AttachScanner(config);
    driver = std::make_unique<ScannerBatchDriver>();
    driver->DeviceInit(0);
    driver->Open("STI - 0000");
    driver->m_bStarted = true;
    driver->pM->m_bFrontSide = 1;
    driver->Set(TagMember::MaxTime, 10);
    // A letter page of grey 8-bit lines at 300 dpi, which the page's filter parameters describe.
    driver->Set(TagMember::XResolution, 300);
    driver->Set(TagMember::YResolution, 300);
    driver->Set(TagMember::SamplesPerPixel, 1);
    driver->Set(TagMember::BitsPerSample, 8);
    driver->m_MaxWidth = SDKRatC(17, 2);
    driver->m_MaxLength = SDKRatC(11);
  }
  void TearDown() override {
    if (driver) driver->pM->m_pRuvPanel = nullptr;
    driver.reset();
    TransportTest::TearDown();
  }
  static size_t Count(uint8_t opcode) {
    const auto codes = OpCodes();
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), opcode));
  }
  // The codes sent since the mark.
  static std::vector<uint8_t> Since(size_t mark) {
    const auto codes = OpCodes();
    return {codes.begin() + static_cast<std::ptrdiff_t>(std::min(mark, codes.size())), codes.end()};
  }
  static constexpr uint8_t kTestUnitReady = 0x00;
  static constexpr uint8_t kObjectPosition = 0x31;
  static constexpr uint8_t kRequestSense = 0x03;
  static constexpr uint8_t kSetWindow = 0x24;
  static constexpr uint8_t kScan = 0x1B;
  std::unique_ptr<ScannerBatchDriver> driver;
  km::driver::RuvPanelC panel;
};

TEST_F(ScannerBatch, AnEmptyFeederEndsTheBatchStartAfterTheObjectPosition) {
  Attach(0);
  EXPECT_EQ(CodeOf([&] { driver->ScanBatchStart(0); }), ZON_ERR_NOPAGE);
  auto codes = OpCodes();
  codes.erase(std::remove(codes.begin(), codes.end(), kRequestSense), codes.end());
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), kObjectPosition);
  EXPECT_EQ(driver->pM->m_dwStepInProgress.load(), 0u);
  EXPECT_TRUE(driver->pM->m_lpBatchScanSize);  // kept until the batch's end
  EXPECT_EQ(driver->pM->m_lLastStepError.load(), 0);
}

TEST_F(ScannerBatch, ADuplexAskedForSinceTheSidesWereLastReadScansBothSides) {
  Attach(2);
  driver->pM->m_bDuplex = 0;  // as last computed, before the host asked for both sides
  driver->Set(TagMember::ScanType, 4);
  driver->ScanBatchStart(0);
  driver->PageScanCommon(3);
  EXPECT_EQ(Count(kSetWindow), 2u);
  const auto blocks = km::devsim::AttachedScanners().front().target->CommandLog();
  const auto scan = std::find_if(blocks.begin(), blocks.end(), [](const auto& b) { return b[0] == kScan; });
  ASSERT_NE(scan, blocks.end());
  EXPECT_EQ((*scan)[4], 2) << "the SCAN names both windows";
}

TEST_F(ScannerBatch, APageStartWithPaperLoadsIt) {
  Attach(1);
  driver->PageStartCheck(0, 0, 0);
  EXPECT_EQ(Count(kObjectPosition), 1u);
  EXPECT_EQ(driver->pM->m_bPaper, 1);
}

TEST_F(ScannerBatch, AManualFeedSetsTheWindowBeforeItPositionsTheSheet) {
  Attach(1);
  driver->Set(TagMember::ManualFeedEx, 1);
  driver->ObjectPosition(1);  // the operator's sheet in the paper path
  const size_t mark = OpCodes().size();
  EXPECT_EQ(CodeOf([&] { driver->PageStartCheck(0, 0, 0); }), 0);
  const auto codes = Since(mark);
  const auto window = std::find(codes.begin(), codes.end(), kSetWindow);
  ASSERT_NE(window, codes.end());
  EXPECT_NE(std::find(window, codes.end(), kObjectPosition), codes.end());
  EXPECT_EQ(driver->pM->m_bPaper, 1);
}

TEST_F(ScannerBatch, TheStopAtPageStartEndsThePageBeforeAnyCommand) {
  Attach(1);
  driver->pM->m_bStopAtPageStart = 1;
  EXPECT_EQ(CodeOf([&] { driver->PageStartCheck(0, 0, 0); }), ZON_ERR_NOPAGE);
  EXPECT_EQ(driver->pM->m_bStopAtPageStart, 0);
  EXPECT_TRUE(OpCodes().empty());
  driver->pM->m_bStopAtPageStart = 1;
  driver->PageStartCheck(0, 0, 1);  // ignored on request
  EXPECT_EQ(Count(kObjectPosition), 1u);
}

TEST_F(ScannerBatch, AnEmptyPaperSensorUnderManualFeed3SendsNothing) {
  Attach(0);
  driver->Set(TagMember::ManualFeedEx, 3);
  const size_t before = Count(kObjectPosition);
  EXPECT_EQ(CodeOf([&] { driver->PageStartCheck(0, 0, 0); }), ZON_ERR_NOPAGE);
  EXPECT_EQ(Count(kObjectPosition), before);
}

TEST_F(ScannerBatch, ManualFeedWaitsOnThePanelForTheNextSheet) {
  Attach(0);
  driver->Set(TagMember::ManualFeedEx, 1);
  struct Case {
    const char* name;
    bool withPanel;
    int32_t panelWait;
    uint32_t keys;
    int32_t code, waits;
  };
  const Case cases[] = {
      {"start key: the batch goes on", true, 1, 0x10000, 0, 1},
      {"stop key: the batch ends", true, 1, 0x20000, ZON_ERR_NOPAGE, 1},
      {"no panel wait asked", true, 0, 0x10000, ZON_ERR_NOPAGE, 0},
      {"no scan panel", false, 1, 0x10000, ZON_ERR_NOPAGE, 0},
  };
  for (const Case& c : cases) {
    driver->pM->m_pRuvPanel = c.withPanel ? &panel : nullptr;
    driver->waits = 0;
    driver->waitFlags = c.keys;
    EXPECT_EQ(CodeOf([&] { driver->PageStartCheck(c.panelWait, 0, 0); }), c.code) << c.name;
    EXPECT_EQ(driver->waits, c.waits) << c.name;
  }
}

TEST_F(ScannerBatch, ManualFeedBatchWaitsAgainAndEndsOnANoPageSoonAfter) {
  Attach(0);
  driver->Set(TagMember::ManualFeedEx, 1);
  driver->pM->m_pRuvPanel = &panel;
  driver->pM->m_NoPageTimer.m_dwTimeout = 2000;
  // The operator stops at the first empty feeder: the batch ends, the no-page timer runs.
  driver->waitFlags = 0x20000;
  EXPECT_EQ(CodeOf([&] { driver->PageScanCommon(1); }), ZON_ERR_NOPAGE);
  EXPECT_EQ(driver->waits, 1);
  EXPECT_TRUE(driver->pM->m_NoPageTimer.m_bRunning);
  // The next empty feeder within the timer ends at once, without a wait.
  EXPECT_EQ(CodeOf([&] { driver->PageScanCommon(1); }), ZON_ERR_NOPAGE);
  EXPECT_EQ(driver->waits, 1);
  EXPECT_TRUE(driver->pM->m_NoPageTimer.m_bRunning);
}

TEST_F(ScannerBatch, AStopLatchedBeforeTheFirstPageEndsTheBatch) {
  Attach(2);
  driver->pM->m_ScannerState.Apply(km::driver::kStateScan, 0);  // the panel is not read again
  driver->pM->m_bStopKeyDeferred = 1;
  EXPECT_EQ(CodeOf([&] { driver->PageScanCommon(1); }), 0);
  EXPECT_EQ(driver->pM->m_bStopKeyDeferred, 0);
  EXPECT_EQ(driver->pM->m_bStopRequested, 1);  // a press seen outside the loop counts from here on
  EXPECT_EQ(CodeOf([&] { driver->PageScanCommon(2); }), ZON_ERR_NOPAGE);
  EXPECT_EQ(driver->pM->m_bStopRequested, 0);  // cleared when the batch ends on it
}

TEST_F(ScannerBatch, ALatchedStopEndsTheLoopAtTheFirstPageOrAfterAPageLoaded) {
  struct Case {
    const char* name;
    int32_t code, scanAhead;
    bool stop;
    int32_t result;
    size_t paperChecks;
  };
  // A loop that goes on to the page checks the paper three times: the loop's own check, the
  // idle scan start's and the scan start's, each one OBJECT POSITION.
  const Case cases[] = {
      {"batch start", 1, 0, true, ZON_ERR_NOPAGE, 1},
      {"page loaded", 2, 0, true, ZON_ERR_NOPAGE, 1},
      {"page start leaves it to the page", 3, 0, true, 0, 3},
      {"scan ahead stops elsewhere", 1, 1, true, 0, 3},
      {"no stop", 1, 0, false, 0, 3},
  };
  Attach(10);
  for (const Case& c : cases) {
    driver->Set(TagMember::ScanAhead, c.scanAhead);
    driver->pM->m_ScannerState.Apply(km::driver::kStateScan, 0);  // the panel is not read again
    driver->pM->m_bStopRequested = c.stop ? 1 : 0;
    const size_t before = Count(kObjectPosition);
    EXPECT_EQ(CodeOf([&] { driver->PageScanCommon(c.code); }), c.result) << c.name;
    EXPECT_EQ(Count(kObjectPosition), before + c.paperChecks) << c.name;
  }
}

TEST_F(ScannerBatch, ARetryAfterTheStartKeySkipsThePaperCheck) {
  Attach(0);
  driver->Set(TagMember::ManualFeedEx, 1);
  driver->pM->m_pRuvPanel = &panel;
  // The operator presses start at an empty feeder, then stop.
  driver->waitAnswers = {0x10000, 0x20000};
  EXPECT_EQ(CodeOf([&] { driver->PageScanCommon(1); }), ZON_ERR_NOPAGE);
  EXPECT_EQ(driver->waits, 2);
  // The loop's paper check failed and the paper went out before the wait; the retry skipped the
  // loop's check, and only the idle scan start's check failed and put the paper out again.
  EXPECT_EQ(Count(kObjectPosition), 4u);
}

TEST_F(ScannerBatch, CancelResetsTheScannerAndEndsWithCancel) {
  Attach(1);
  driver->pM->m_ScannerState.Apply(km::driver::kStateScan | km::driver::kStateParameterSet, 0);
  const size_t mark = OpCodes().size();
  EXPECT_EQ(CodeOf([&] { driver->ScanCancel(0); }), ZON_ERR_CANCEL);
  EXPECT_EQ(Since(mark), (std::vector<uint8_t>{kTestUnitReady, kObjectPosition}));
  EXPECT_EQ(driver->pM->m_ScannerState.Bits(), 0u);
  EXPECT_EQ(driver->pM->m_dwStepInProgress.load(), 0u);
}

TEST_F(ScannerBatch, CancelEndsWithCancelWhenTheScannerIsNeverReady) {
  Attach(1, 10);
  EXPECT_EQ(CodeOf([&] { driver->ScanCancel(0); }), ZON_ERR_CANCEL);
}

TEST_F(ScannerBatch, TheBatchEndResetsTheScannerAndReportsTheSeparations) {
  Attach(1);
  driver->pM->m_ScannerState.Apply(km::driver::kStateScan, 0);
  driver->pM->m_lJobSepCount = 2;
  driver->SaveScanAreas(0, 0, 0);
  const size_t mark = OpCodes().size();
  driver->ScanBatchFinish(0);
  const auto sent = Since(mark);
  EXPECT_NE(std::find(sent.begin(), sent.end(), kTestUnitReady), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), kObjectPosition), sent.end());
  EXPECT_EQ(driver->pM->m_ScannerState.Bits(), 0u);
  EXPECT_FALSE(driver->pM->m_lpBatchScanSize);
  EXPECT_EQ(driver->pM->m_lJobSepCount, 0);
  EXPECT_FALSE(driver->pM->m_bScanBatchFinish.load());
  EXPECT_EQ(driver->pM->m_dwStepInProgress.load(), 0u);
  std::unique_ptr<SDKMsgC> msg(driver->QueueScan().GetBuffer(0, nullptr, 0));
  ASSERT_TRUE(msg);
  ASSERT_EQ(msg->GetType(), SDK_MSG_TAG_LONG);
  EXPECT_EQ(static_cast<SDKMsgTagLongC*>(msg.get())->GetTag(), 0x5A7);
  EXPECT_EQ(static_cast<SDKMsgTagLongC*>(msg.get())->GetValue(), 2);
  EXPECT_EQ(driver->SettingLong(TagMember::DetectJobSep), 2);
}

TEST_F(ScannerBatch, ABatchEndAfterASeparationKeepsTheScanner) {
  Attach(1);
  driver->pM->m_ScannerState.Apply(km::driver::kStateScan, 0);
  driver->pM->m_bReSamplingNotErase = 1;
  driver->pM->m_lJobSepCount = 1;
  const size_t mark = OpCodes().size();
  driver->ScanBatchFinish(0);
  EXPECT_TRUE(Since(mark).empty());
  EXPECT_EQ(driver->pM->m_ScannerState.Bits(), km::driver::kStateScan);
  EXPECT_EQ(driver->pM->m_lJobSepCount, 1);
  EXPECT_TRUE(driver->QueueScan().IsEmpty());
}

TEST_F(ScannerBatch, ABatchEndedByAnEmptyFeederClearsTheStop) {
  Attach(1);
  driver->pM->m_lLastStepError = ZON_ERR_NOPAGE;
  driver->pM->m_bStopRequested = driver->pM->m_bStopKeyDeferred = driver->pM->m_bStartKeyPressed = 1;
  driver->m_bScanStop = true;
  driver->ScanBatchFinish(0);
  EXPECT_EQ(driver->pM->m_bStopRequested + driver->pM->m_bStopKeyDeferred + driver->pM->m_bStartKeyPressed, 0);
  EXPECT_FALSE(driver->m_bScanStop.load());
}

}  // namespace
