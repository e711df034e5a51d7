// Stop key, cancel, batch separation, jam-less feeding and the end-of-scan drain, on a driver
// whose page-flow steps and operation panel the tests script.
#include <gtest/gtest.h>

#include <memory>

#include "driver/core/ModelDefinition.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "object_queues_fixture.h"
#include "support/TransportTest.h"

namespace {

using km::test::CodeOf;
using Calls = std::vector<std::string>;

// Fixture for the tests below. The table tests that call MakeDriver() swap in a fresh driver for
// each case; the others reuse one driver and must reset by hand whatever an earlier case changed.
class StopKeyTest : public km::test::QueuesTest {
 protected:
  DriverPrivateData& Data() { return *driver->pM; }
  // The value as the page loop finds it stored, without the setting's ties to other settings
  // (a partition moves DetectJobSep, and DetectJobSep without one comes back to 0).
  void Store(const char* pszSetting, int32_t lValue) {
    // ASSERT_NE returns from Store only, not from the calling test, so a wrong setting name is
    // reported here while the test goes on.
    auto* pTag = dynamic_cast<SDKTagLongC*>(driver->FindTagByName(pszSetting));
    ASSERT_NE(pTag, nullptr) << pszSetting;
    // The qualified name turns off virtual dispatch, so an override in the tag's own class doesn't
    // run and the value is stored as given.
    pTag->SDKTagLongC::SetLong(0, lValue);
  }
};

// ---- Stop requests and the stop-key checks ----

TEST_F(StopKeyTest, ACancelBecomesAStopRequestExceptForReasonTwo) {
  // A cancel with reason 1 or 5 sets the stop flag; the same cancel with reason 2 leaves it at 0,
  // and so does reason 5 without a cancel.
  struct Case {
    int32_t reason;
    bool cancel;
    uint8_t stop;
  } cases[] = {{1, true, 1}, {5, true, 1}, {2, true, 0}, {5, false, 0}};
  for (const auto& c : cases) {
    // One driver serves all four cases, so without this reset the 1 left by the first two would
    // make the reason 2 case fail.
    Data().m_bStopRequested = 0;
    driver->m_bScanCancel = c.cancel;
    driver->RequestStop(c.reason);
    EXPECT_EQ(Data().m_bStopRequested, c.stop) << c.reason << " " << c.cancel;
  }
}

TEST_F(StopKeyTest, CheckStopKeyActsByScanAheadAndReason) {
  struct Case {
    const char* name;
    uint8_t scanAhead;
    uint8_t front, back;  // the page's sides being processed
    uint8_t stopBefore;
    uint32_t panelFlags;
    bool cancel;
    int32_t reason;
    // The error code CheckStopKey throws, or 0 when it returns normally.
    int32_t code;
    uint8_t stopAfter;
    Calls calls;
    // How often the panel is read. With no scan-ahead and just one side in progress it isn't read
    // at all, so the 0x20000 flag in that case goes unnoticed.
    int32_t panelReads;
  } cases[] = {
      {"pending, reason 2: no page", 0, 0, 0, 1, 0, false, 2, ZON_ERR_NOPAGE, 0, {}, 1},
      {"pending, reason 5: left pending", 0, 0, 0, 1, 0, false, 5, 0, 1, {}, 1},
      {"scan-ahead stops the batch", 1, 1, 0, 1, 0, false, 5, 0, 0, {"ScanStop 7"}, 1},
      {"scan-ahead with a cancel", 1, 1, 0, 1, 0, true, 5, ZON_ERR_CANCEL, 0, {}, 1},
      {"stop key on the panel", 0, 0, 0, 0, 0x20000, false, 2, ZON_ERR_NOPAGE, 0, {}, 1},
      {"both sides: polled", 0, 1, 1, 0, 0x20000, false, 2, ZON_ERR_NOPAGE, 0, {}, 1},
      {"one side: not polled", 0, 1, 0, 0, 0x20000, false, 2, 0, 0, {}, 0},
      {"nothing pending", 0, 0, 0, 0, 0, false, 2, 0, 0, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new driver starts with empty call records and counters. Data() follows the driver member,
    // so the values below must be stored after this line.
    driver = MakeDriver();
    Data().m_bScanAheadActive = c.scanAhead;
    Data().m_PageSideFlags.bFront = c.front;
    Data().m_PageSideFlags.bBack = c.back;
    Data().m_bStopRequested = c.stopBefore;
    // The argument comes back in the recorded call: a pending stop during scan-ahead gives
    // "ScanStop 7".
    Data().m_iStopArgument = 7;
    driver->panelFlags = c.panelFlags;
    driver->m_bScanCancel = c.cancel;
    // Without scan-ahead, a pending request with reason 2 throws ZON_ERR_NOPAGE and is cleared,
    // while reason 5 returns and leaves it at 1. With scan-ahead, even reason 5 clears it through
    // ScanStop, unless a cancel is set: then ZON_ERR_CANCEL is thrown and ScanStop isn't called.
    EXPECT_EQ(CodeOf([&] { driver->CheckStopKey(c.reason); }), c.code);
    EXPECT_EQ(Data().m_bStopRequested, c.stopAfter);
    EXPECT_EQ(driver->calls, c.calls);
    EXPECT_EQ(driver->readPanelCalls, c.panelReads);
  }
}

// Bit 0x10000 only sets m_bPanelKeyFlag. It must not count as a stop, unlike 0x20000 in the table
// above.
TEST_F(StopKeyTest, TheStartBitOfTheOperationPanelIsLatched) {
  driver->panelFlags = 0x10000;
  driver->CheckStopKey(5);
  EXPECT_EQ(Data().m_bPanelKeyFlag, 1);
  EXPECT_EQ(Data().m_bStopRequested, 0);
}

TEST_F(StopKeyTest, InTheReadLoopNeitherThePanelNorTheCancelIsLookedAt) {
  Data().m_bScanAheadActive = 1;
  Data().m_bStopRequested = 1;
  Data().m_iStopArgument = 3;
  // CheckStopKey would answer this cancel with ZON_ERR_CANCEL and no ScanStop; the ScanStop 3
  // expected below shows that the read-loop variant ignores it.
  driver->m_bScanCancel = true;
  driver->CheckStopKeyInRead(5);
  EXPECT_EQ(driver->calls, (Calls{"ScanStop 3"}));
  EXPECT_EQ(driver->readPanelCalls, 0);

  Data().m_bScanAheadActive = 0;
  // Set again so that the second half doesn't depend on what the scan-ahead stop did to the flag.
  Data().m_bStopRequested = 1;
  driver->CheckStopKeyInRead(5);
  EXPECT_EQ(Data().m_bStopRequested, 1);
  // Reason 5 has just left the request pending, so this call finds the same one, turns it into
  // ZON_ERR_NOPAGE and clears it.
  EXPECT_EQ(CodeOf([&] { driver->CheckStopKeyInRead(2); }), ZON_ERR_NOPAGE);
  EXPECT_EQ(Data().m_bStopRequested, 0);
}

// ---- Batch separation ----

TEST_F(StopKeyTest, CheckBatchPartitionReportsBySettingAndKey) {
  // Outside TWAIN mode detectJobSep decides whether a separation is reported. In TWAIN mode the
  // partition cases follow sepOption instead: option 1 suppresses the report although detectJobSep
  // is 2, and option 0 reports although it is 0.
  struct Case {
    const char* name;
    uint8_t twain;
    int32_t sepOption;
    int32_t detectJobSep;
    int32_t batchPartition;
    uint32_t keys;
    bool report;
    LONG state;  // ScannerSeparation
    // 2 for a reported partition, 1 for a reported key and 0 whenever nothing is reported.
    LONG kind;   // the separation's kind
    // Whether the separation time was recorded. This happens even for a separation that isn't
    // reported, as in both cases with job separation off.
    bool ticked;
  } cases[] = {
      // Job separation as the model offers it: off (0) or eject the separator sheet (2).
      {"partition setting", 0, 0, 2, 1, 0, true, ScannerSeparation::ThisPage, 2, true},
      {"partition, job separation off", 0, 0, 0, 1, 0, false, ScannerSeparation::ThisPage, 0, true},
      {"partition, TWAIN with the option", 1, 1, 2, 1, 0, false, ScannerSeparation::ThisPage, 0, true},
      {"partition, TWAIN ignores job separation", 1, 0, 0, 1, 0, true, ScannerSeparation::ThisPage, 2, true},
      {"separation key", 0, 0, 2, 0, 0x40000, true, ScannerSeparation::NextPage, 1, true},
      {"separation key, job separation off", 0, 0, 0, 0, 0x40000, false, ScannerSeparation::ThisPage, 0, true},
      {"no key", 0, 0, 2, 0, 0x20000, false, ScannerSeparation::None, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver = MakeDriver();
    driver->SetIgnoreAvailability(true);
    Data().m_abBatchPartition[1] = 1;  // the driver separates by time
    // Set would apply the ties between the two settings, and a partition with job separation off
    // could not be set up.
    Store("DetectJobSep", c.detectJobSep);
    Store("TagBatchPartition", c.batchPartition);
    Data().m_bTwainMode = c.twain;
    Data().m_iSepOption = c.sepOption;
    Data().m_dwBatchSeparationTick = 0;
    Data().m_bStopRequested = 1;  // the page-start stop check leaves it pending
    // A local copy, because the function takes a pointer; the check below shows that the key bits
    // come back unchanged.
    uint32_t keys = c.keys;
    EXPECT_EQ(driver->CheckBatchPartition(&keys), c.report);
    EXPECT_EQ(Data().m_ScannerSeparation.Get(), c.state);
    EXPECT_EQ(Data().m_lSeparation, c.kind);
    EXPECT_EQ(Data().m_dwBatchSeparationTick != 0, c.ticked);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(Data().m_bStopRequested, 1);
  }
}

TEST_F(StopKeyTest, ThePartitionSettingReportsOnEveryPage) {
  driver->SetIgnoreAvailability(true);
  Data().m_abBatchPartition[1] = 1;  // the driver separates by time
  // Set is used here instead of Store because the tie to DetectJobSep is part of what is tested.
  Set("TagBatchPartition", 1);
  EXPECT_EQ(driver->FindTagByName("DetectJobSep")->GetLong(0), 2) << "the partition ejects the separator";
  // With the partition setting on, a null key pointer is accepted. The second call shows that the
  // report isn't used up by the first.
  EXPECT_TRUE(driver->CheckBatchPartition(nullptr));
  EXPECT_TRUE(driver->CheckBatchPartition(nullptr));
}

// ---- Cancel ----

TEST_F(StopKeyTest, ScanCancelCommonDropsAFailedReset) {
  // The failure isn't thrown, so the log is what shows that the error branch ran before
  // InitializeVariable.
  SetWriteLogMode(1);
  driver->initializeError = -4400;
  EXPECT_EQ(CodeOf([&] { driver->ScanCancelCommon(); }), 0);
  EXPECT_EQ(driver->calls, (Calls{"InitializeScanner", "InitializeVariable"}));
  EXPECT_EQ(LogLines(), (Calls{"ScanCancelCommon Start", "ScanCancelCommon InitializeScanner",
                               "ScanCancelCommon InitializeScanner error", "ScanCancelCommon InitializeVariable",
                               "ScanCancelCommon End"}));
}

// ---- Jam-less feeding ----

TEST_F(StopKeyTest, JamLessCheckMapsFeedErrorsToNoPage) {
  driver->SetIgnoreAvailability(true);
  const int32_t mapped[] = {ZON_ERR_PAPERJAM, ZON_ERR_COVEROPEN, ZON_ERR_DOUBLEFEED, -4709, ZON_ERR_SKEW};
  // Codes that come back unchanged in all four combinations of the two settings.
  const int32_t others[] = {0, ZON_ERR_NOPAGE, ZON_ERR_ENDZONE, ZON_ERR_STAPLE};
  // The model's feeding: standard (0) or automatic (3).
  driver->m_nModel = km::driver::kModelSection;
  for (int32_t jamless : {0, 1}) {
    for (int32_t manual : {0, 3}) {
      Set("FeederJamless", jamless);
      Set("ManualFeedEx", manual);
      for (int32_t code : mapped) {
        SCOPED_TRACE(std::to_string(code) + " jamless " + std::to_string(jamless) + " manual " + std::to_string(manual));
        int32_t answer = 0;
        // Taking ZON_ERR_PAPERJAM as the example: with jamless 0 it is returned as it is, with
        // jamless 1 and manual 0 it is returned as ZON_ERR_NOPAGE, and with jamless 1 and manual 3
        // ZON_ERR_NOPAGE is thrown.
        int32_t thrown = CodeOf([&] { answer = driver->JamLessCheck(code); });
        if (jamless == 0) {
          EXPECT_EQ(thrown, 0);
          EXPECT_EQ(answer, code);
        } else if (manual != 0) {
          EXPECT_EQ(thrown, ZON_ERR_NOPAGE);
        } else {
          EXPECT_EQ(thrown, 0);
          EXPECT_EQ(answer, ZON_ERR_NOPAGE);
        }
      }
      for (int32_t code : others) EXPECT_EQ(driver->JamLessCheck(code), code);
    }
  }
}

// Starts each test with jam-less feeding on; the test that needs it off switches it back itself.
class JamLessScanTest : public StopKeyTest {
 protected:
  void SetUp() override {
    StopKeyTest::SetUp();
    // The model's definitions: a feeder, where the document may be placed.
    driver->m_nModel = km::driver::kModelSection;
    Data().SetNewDriverValues();
    driver->SetIgnoreAvailability(true);
    Set("FeederJamless", 1);
  }
  // Makes a side count as held. These tests look only at whether the buffer has data, not at its
  // content.
  void HoldPage(std::unique_ptr<PageBuffer>& buffer) {
    const char page[] = "page";
    buffer->Write(page, sizeof(page));
  }
  // The calls recorded for one page read, in the order they must happen.
  const Calls kRead{"ScanAhead 0 0 0 -1 0", "PreScanGetImage 5"};
};

TEST_F(JamLessScanTest, ReadsAPageWhenTheFlowHasNoneAhead) {
  // At step 1 or 2 a page is read unless one is already there. Scan-ahead judges this by the
  // scanner state; with re-sampling on, the stored count decides instead, so state 1 with count 0
  // reads and state 0 with count 1 doesn't. Step 3 reads only on request, even with state 1.
  struct Case {
    const char* name;
    int32_t step;
    LONG request;
    int32_t scanAhead;
    bool reSampling;
    WORD state;
    LONG reSampled;  // front plus back re-sampling counts
    bool read;
  } cases[] = {
      {"no scan-ahead", 1, 0, 0, false, 0, 0, true},
      {"scan-ahead, state clear", 2, 0, 1, false, 0, 0, true},
      {"scan-ahead, page ahead", 1, 0, 1, false, 1, 0, false},
      {"re-sampling, none stored", 1, 0, 1, true, 1, 0, true},
      {"re-sampling, one stored", 1, 0, 1, true, 0, 1, false},
      {"erase step", 3, 0, 0, false, 0, 0, false},
      {"erase step on request", 3, 1, 1, false, 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver->calls.clear();
    // Clears the wait a reading case started, since the driver is shared and the cases without a
    // read expect it not to be running.
    Data().m_ManualFeedPanelWait.Reset(true);
    Data().m_lJamLessRequest = c.request;
    Set("ScanAhead", c.scanAhead);
    Set("DocumentPlace", 2);
    Data().m_CommandData.ReSamplingMode.bDecided = 1;
    Data().m_CommandData.ReSamplingMode.bOn = c.reSampling ? 1 : 0;
    // Emptied first so that no state from the previous case remains when the new bits are applied.
    Data().m_ScannerState = {};
    Data().m_ScannerState.Apply(static_cast<uint32_t>(c.state), 0);
    Data().m_CommandData.alReSamplingCounter[0] = c.reSampled;
    Data().m_CommandData.alReSamplingCounter[1] = 0;
    driver->JamLessScan(c.step);
    EXPECT_EQ(driver->calls, c.read ? kRead : Calls{});
    EXPECT_EQ(Data().m_ManualFeedPanelWait.m_bRunning, c.read ? 1 : 0);
    if (c.read) {
      EXPECT_EQ(Data().m_ManualFeedPanelWait.m_lId, 2);
      // The wait carries the step that caused the read, for instance 3 for the requested erase
      // step.
      EXPECT_EQ(Data().m_ManualFeedPanelWait.m_lValue, c.step);
    }
  }
}

TEST_F(JamLessScanTest, DoesNothingWithoutJamLessFeeding) {
  Set("FeederJamless", 0);
  driver->JamLessScan(1);
  EXPECT_TRUE(driver->calls.empty());
}

TEST_F(JamLessScanTest, AHeldPageSkipsTheReadAndIsErasedOnAnEraseStep) {
  SetWriteLogMode(1);
  // One held side is enough to prevent the read, and then the wait isn't started either.
  HoldPage(Data().m_pPageBackImageBuffer);
  driver->JamLessScan(1);
  EXPECT_TRUE(driver->calls.empty());
  EXPECT_EQ(LogLines(), (Calls{"JamLessScan START"}));
  EXPECT_EQ(Data().m_ManualFeedPanelWait.m_bRunning, 0);

  Data().m_CommandData.ReSamplingMode.bDecided = 1;
  Data().m_CommandData.ReSamplingMode.bOn = 1;
  driver->JamLessScan(3);
  // The last two numbers follow the side: 0 1 with the back buffer filled, 1 0 once the front has
  // been filled too.
  EXPECT_EQ(driver->calls, (Calls{"DataErase 0 0 1"}));
  HoldPage(Data().m_pPageFrontImageBuffer);
  driver->calls.clear();
  driver->JamLessScan(3);
  EXPECT_EQ(driver->calls, (Calls{"DataErase 0 1 0"}));
}

TEST_F(JamLessScanTest, AnEndOfZoneIsIgnoredAndOtherErrorsThrown) {
  SetWriteLogMode(1);
  driver->scanAheadError = ZON_ERR_ENDZONE;
  // ZON_ERR_ENDZONE is swallowed and the wait starts as after a successful read.
  driver->JamLessScan(1);
  EXPECT_EQ(Data().m_ManualFeedPanelWait.m_bRunning, 1);

  driver->scanAheadError = ZON_ERR_PAPERJAM;
  // The jam keeps its own code here, although JamLessCheck would map it to ZON_ERR_NOPAGE with
  // this setting on.
  EXPECT_EQ(CodeOf([&] { driver->JamLessScan(1); }), ZON_ERR_PAPERJAM);
  EXPECT_TRUE(Logged("JamLessScan Error"));
}

// ---- The end-of-scan drain ----

TEST_F(StopKeyTest, AnEmptyExtraQueueGetsNothing) {
  // The drain must not add a scan-done message of its own to an empty queue.
  driver->EndDriverScanWaitProc();
  EXPECT_TRUE(driver->QueueExtra().IsEmpty());
}

TEST_F(StopKeyTest, TheDrainEndsTheBatchWithTheLastError) {
  struct Case {
    std::vector<int32_t> errors;
    std::vector<int32_t> expected;  // types left in the queue
  } cases[] = {
      {{}, {SDK_MSG_SCAN_DONE}},
      {{ZON_ERR_PAPERJAM, -4431}, {SDK_MSG_ERROR, SDK_MSG_SCAN_DONE}},
  };
  for (const auto& c : cases) {
    auto& extra = driver->QueueExtra();
    // Raises the byte limit to the largest 32-bit value so that it doesn't get in the way of the
    // messages put in below.
    extra.SetMaxBytes(0xFFFFFFFFu);
    // An ordinary message ahead of the others; neither case expects it back, so the drain has to
    // discard it.
    extra.PutBuffer(new SDKMsgTagLongC(0x100, 1));
    for (int32_t code : c.errors) extra.PutBuffer(new SDKMsgErrorC(code));
    extra.PutBuffer(new SDKMsgScanDoneC);
    driver->EndDriverScanWaitProc();
    for (int32_t type : c.expected) {
      // The message taken out belongs to the caller, and the unique_ptr deletes it.
      std::unique_ptr<SDKMsgC> msg(extra.GetBuffer(-1, nullptr, 0));
      ASSERT_EQ(msg->GetType(), type);
      if (type == SDK_MSG_ERROR) {
        // Of the two errors queued only the later one, -4431, survives, placed before the
        // scan-done message.
        EXPECT_EQ(static_cast<SDKMsgErrorC*>(msg.get())->GetCode(), -4431);
      }
    }
    // Proves that nothing else was left, and gives the next case an empty queue on the same
    // driver.
    EXPECT_TRUE(extra.IsEmpty());
  }
}

}  // namespace
