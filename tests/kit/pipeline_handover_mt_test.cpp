// The page hand-over with its real queues and scan thread: pages with their exact bytes, worker
// errors on the host thread, back-pressure and the scan-ahead limit, cancel and the end of a
// batch, the stale no-page rule, and the page-loaded question.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/TestDriver.h"
#include "kit/base/ZonCodes.h"
#include "pipeline_fakes.h"
#include "platform/timeapi.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

using namespace pipetest;
using namespace std::chrono_literals;

// After a batch: its threads joined, the device lock given back, no owner thread left.
void ExpectBatchOver(Rig& rig) {
  EXPECT_EQ(rig.State(), ScanIdle);
  EXPECT_FALSE(rig.flow.ScanThreadRunning());
  EXPECT_EQ(rig.driver.lockCount, 0);
  EXPECT_EQ(rig.driver.m_dwOwnerThreadId.load(), 0u);
  EXPECT_FALSE(rig.driver.m_bScanning.load());
  // Cancelled batches are checked here too, so the cancel flag has to be lowered again along with
  // the scanning flag.
  EXPECT_FALSE(rig.driver.m_bScanCancel.load());
}

// The cases set block borders and call borders against each other. With blocks of 1000 and calls
// of 700, byte 1000 falls inside the second 700-byte stretch of the page, so a wrong offset at a
// block border would show as wrong bytes.
TEST(PipelineHandover, PagesArriveWithTheirExactBytes) {
  struct Case {
    const char* name;
    std::vector<size_t> sizes;
    uint32_t block;
    uint16_t chunk;
    bool shared;
  } cases[] = {
      {"one block per call", {3000, 3000}, 1000, 1000, false},
      {"calls smaller than blocks", {2500, 10, 4096}, 1000, 700, false},
      {"calls larger than blocks", {5000, 1}, 4096, 65535, false},
      {"blocks shared by offset", {9000, 1234, 4000}, 1500, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The first case has two pages of 3000 bytes, so their length can't tell them apart. The
    // second argument, 0 for one and 40 for the other, gives each page a pattern of its own.
    for (size_t i = 0; i < c.sizes.size(); ++i) rig.steps.pages.push_back(Pattern(c.sizes[i], static_cast<uint8_t>(i * 40)));
    rig.steps.blockSize = c.block;
    rig.steps.shareBlocks = c.shared;
    size_t total = 0;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(rig.ReadPage(c.chunk), rig.steps.pages[i]) << "page " << i;
      // Reading a page to its end already moves the state back to ScanStart. The EndLevel that
      // follows finds no open page, so it leaves the batch running for the next StartPage.
      EXPECT_EQ(rig.State(), ScanStart);
      EXPECT_EQ(rig.flow.EndLevel(ZON_DRV_EPAGE, 0, 0), 0);
      total += c.sizes[i];
    }
    EXPECT_EQ(rig.flow.EndLevel(ZON_DRV_ESTACK, 0, 0), 0);
    ExpectBatchOver(rig);
    // One batch has to serve the whole list: each StartPage after the first joins the running
    // batch instead of starting another.
    EXPECT_EQ(rig.steps.batches.load(), 1);
    EXPECT_EQ(rig.steps.lastFlags.load(), SDK_SCAN_FROM_STARTPAGE);
    EXPECT_EQ(rig.steps.lastPagesToScan.load(), 1u);
    EXPECT_TRUE(rig.steps.ownerWasScanThread.load());
    EXPECT_EQ(rig.driver.lockCalls, 1);

    // Every page's tag was applied and passed on; every copied block went down the chain.
    ASSERT_EQ(rig.steps.applied.size(), c.sizes.size());
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(rig.steps.applied[i], std::make_pair(kPageTag, static_cast<int32_t>(c.sizes[i])));
    }
    // Only the sum of the byte counts is compared, because the number of data messages may vary
    // with the block and call sizes. The chain element is never cleared, so the sum covers all the
    // pages of the case.
    size_t sent = 0;
    for (const auto& m : rig.next.Messages()) {
      if (m.code == ZON_DRV_DATA) sent += m.param1;
    }
    EXPECT_EQ(sent, total);
    EXPECT_EQ(rig.next.Count(ZON_TAG_SET_LONG), c.sizes.size());
  }
}

TEST(PipelineHandover, DataCallsEndAtTheWindowsEnd) {
  Rig rig;
  rig.steps.pages = {Pattern(2500, 1)};
  std::vector<int32_t> calls;
  rig.ReadPage(700, &calls);
  // Three full calls take 2100 of the 2500 bytes, and the fourth is cut short at the remaining
  // 400. A call is never filled up past the end of its window.
  EXPECT_EQ(calls, (std::vector<int32_t>{700, 700, 700, 400}));
  // The end of the data comes as an error code of its own, after the short call and not together
  // with it.
  EXPECT_EQ(rig.steps.pageEnds, (std::vector<int32_t>{ZON_ERR_ENDZONE}));
}

TEST(PipelineHandover, StatesOutOfOrder) {
  Rig rig;
  uint8_t buffer[16];
  // With no page started, both calls throw instead of waiting for data that no scan thread would
  // send.
  EXPECT_EQ(CodeOf([&] { rig.flow.Forward(); }), ZON_ERR_SOFTWARE);
  EXPECT_EQ(CodeOf([&] { rig.flow.PutData(buffer, 16); }), ZON_ERR_SOFTWARE);
  EXPECT_EQ(rig.flow.EndLevel(ZON_DRV_ESTACK, 0, 0), 0);  // nothing to drain

  rig.steps.pages = {Pattern(100, 1)};
  rig.flow.StartPage(1);
  EXPECT_EQ(rig.State(), ScanTags);
  rig.flow.StartPage(1);  // returns at once
  EXPECT_EQ(rig.State(), ScanTags);
  // A length of 0 shows the step from ScanTags to ScanData on its own. It takes nothing from the
  // page, so the read below still finds all 100 bytes.
  EXPECT_EQ(rig.flow.PutData(buffer, 0), 0);  // forwards first, copies nothing
  EXPECT_EQ(rig.State(), ScanData);
  EXPECT_EQ(rig.ReadRest(16).size(), 100u);
}

TEST(PipelineHandover, AHostWithoutANextElementStillGetsTheData) {
  Rig rig;
  // With the next element emptied there is nobody to pass messages to, but the host's own buffer
  // must be filled all the same.
  rig.driver.m_Next[0] = SDKNextElement{};
  rig.steps.pages = {Pattern(1500, 9)};
  EXPECT_EQ(rig.ReadPage(4096), rig.steps.pages[0]);
}

TEST(PipelineHandover, BarcodeAndEndorserNoticesGoDownTheChain) {
  Rig rig;
  rig.steps.pages = {Pattern(3000, 2)};
  rig.steps.extras = true;
  // The notices travel between the page's messages, so the bytes are compared as well: a notice
  // must not displace or cut any data.
  EXPECT_EQ(rig.ReadPage(1000), rig.steps.pages[0]);
  EXPECT_EQ(rig.next.Count(ZON_DRV_ENDORSER_DATA_START), 1u);
  EXPECT_EQ(rig.next.Count(ZON_DRV_BARDATAREADY), 1u);

  Rig refused;
  refused.steps.pages = {Pattern(3000, 2)};
  refused.steps.extras = true;
  // A negative answer from the chain is not swallowed. It is thrown out of Forward, so the host
  // learns of the refusal before it has read any data.
  refused.next.Answer(ZON_DRV_ENDORSER_DATA_START, ZON_ERR_IMPRINTER);
  refused.flow.StartPage(1);
  EXPECT_EQ(CodeOf([&] { refused.flow.Forward(); }), ZON_ERR_IMPRINTER);
}

// Each case makes the worker fail at another point and checks which host call throws the code. An
// error is met in queue order, so what was queued for the host before it is still delivered,
// except tags held back for data that never came.
TEST(PipelineHandover, WorkerErrorsReachTheHostThread) {
  struct Case {
    const char* name;
    Fail fail;
    size_t page;
    int32_t code;
  } cases[] = {
      {"before the first window", Fail::BatchStart, 0, ZON_ERR_PAPERJAM},
      {"after the page's tags", Fail::AfterTags, 0, ZON_ERR_COVEROPEN},
      {"in the middle of the data", Fail::MidData, 0, ZON_ERR_DOUBLEFEED},
      {"after a page", Fail::AfterPage, 0, ZON_ERR_HARDWARE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.steps.pages = {Pattern(3000, 3), Pattern(3000, 4)};
    rig.steps.fail = c.fail;
    rig.steps.failPage = c.page;
    rig.steps.failCode = c.code;
    uint8_t buffer[1000];
    int32_t code = 0;
    switch (c.fail) {
      case Fail::BatchStart:
        code = CodeOf([&] { rig.flow.StartPage(1); });
        break;
      case Fail::AfterTags:
        // An error before the page's first data takes the page's place: the scan queue holds
        // the window start and tags back until data comes.
        code = CodeOf([&] { rig.flow.StartPage(1); });
        break;
      case Fail::MidData:
        rig.flow.StartPage(1);
        rig.flow.Forward();
        // These 1000 bytes were queued ahead of the error and still arrive. The call after them is
        // the one that throws.
        EXPECT_EQ(rig.flow.PutData(buffer, sizeof buffer), 1000);
        code = CodeOf([&] { rig.flow.PutData(buffer, sizeof buffer); });
        break;
      default:
        // The first page was complete before the failure, so it reads without error. The code
        // waits in the queue for the next StartPage.
        EXPECT_EQ(rig.ReadPage(1000), rig.steps.pages[0]);
        code = CodeOf([&] { rig.flow.StartPage(1); });
        break;
    }
    EXPECT_EQ(code, c.code);
    ExpectBatchOver(rig);
    // At least one reset is required on the error path; the exact number is left open.
    EXPECT_GE(rig.steps.resets, 1);
  }
}

TEST(PipelineHandover, ASeparatorEndsThePageButNotTheBatch) {
  Rig rig;
  rig.steps.pages = {Pattern(3000, 5), Pattern(2000, 6)};
  rig.steps.fail = Fail::SeparatorMidData;
  rig.steps.failPage = 0;
  rig.flow.StartPage(1);
  rig.flow.Forward();
  // The separator is thrown like an error, but the state goes to ScanStart and not to ScanIdle.
  // That difference lets the next StartPage go on with the same batch.
  EXPECT_EQ(CodeOf([&] { rig.ReadRest(1000); }), ZON_ERR_BATCHSEP);
  EXPECT_EQ(rig.State(), ScanStart);
  EXPECT_EQ(rig.steps.pageEnds.back(), ZON_ERR_BATCHSEP);
  // The second page must match from its first byte, so nothing left over from the interrupted page
  // may be handed out with it.
  EXPECT_EQ(rig.ReadPage(1000), rig.steps.pages[1]);
  EXPECT_EQ(rig.flow.EndLevel(ZON_DRV_ESTACK, 0, 0), 0);
  ExpectBatchOver(rig);
}

TEST(PipelineHandover, ByteLimitHoldsTheScanThread) {
  Rig rig;
  // The first block of 1000 bytes stays under 1024, so a second one is let in. That makes 2000
  // bytes, which is over the limit, and the scan thread waits until the host has read some. The
  // bounds of 2 blocks and 2000 bytes below come from this.
  rig.flow.SetQueueLimits(5, 1);  // 1 KB
  rig.steps.pages = {Pattern(20000, 7)};
  rig.steps.blockSize = 1000;
  rig.flow.StartPage(1);
  // The pause gives a scan thread that ignored the limit time to queue more of the 20 blocks.
  // Without it the check below could pass merely because the thread had not got that far.
  std::this_thread::sleep_for(150ms);
  EXPECT_LE(rig.steps.blocksQueued.load(), 2);  // the second block crossed the limit
  // Calls of 1333 bytes don't line up with the 1000-byte blocks, so the hold and release of the
  // scan thread is also tried with blocks that are only partly read.
  EXPECT_EQ(rig.ReadRest(333 + 1000), rig.steps.pages[0]);
  EXPECT_LE(rig.steps.mostBytesHeld.load(), 2000u);
  EXPECT_EQ(rig.flow.EndLevel(ZON_DRV_ESTACK, 0, 0), 0);
  ExpectBatchOver(rig);
}

TEST(PipelineHandover, ScanAheadLimitHoldsTheScanThread) {
  Rig rig;
  // The page limit is 2, and the byte limit of 0 holds nothing back here, so only the number of
  // pages can stop the scan thread.
  rig.flow.SetQueueLimits(2, 0);
  for (int i = 0; i < 5; ++i) rig.steps.pages.push_back(Pattern(500, static_cast<uint8_t>(i)));
  rig.flow.StartPage(1);
  EXPECT_TRUE(Eventually([&] { return rig.steps.windowsQueued.load() == 1; }));
  std::this_thread::sleep_for(150ms);
  // The second page already counts as scanned ahead while its window is not yet counted as queued.
  // Hence 1 here and 2 in the next check.
  EXPECT_EQ(rig.steps.windowsQueued.load(), 1);  // held inside the second window done
  EXPECT_EQ(rig.flow.ScanQueue().GetPagesScannedAhead(), 2);

  rig.flow.Forward();
  EXPECT_EQ(rig.ReadRest(4096), rig.steps.pages[0]);  // the host finishes one window
  // Finishing the first window frees one place: the second window done goes through, and the
  // thread is held again in the third. The count therefore settles at 2 and does not run on to 5.
  EXPECT_TRUE(Eventually([&] { return rig.steps.windowsQueued.load() == 2; }));
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(rig.steps.windowsQueued.load(), 2);

  for (int i = 1; i < 5; ++i) EXPECT_EQ(rig.ReadPage(4096), rig.steps.pages[i]);
  EXPECT_EQ(rig.flow.EndLevel(ZON_DRV_ESTACK, 0, 0), 0);
  ExpectBatchOver(rig);
}

// With scan-ahead off, one page is asked for whatever the maximum says. With it on, the maximum is
// used as it is, except that 0 becomes 0xFFFFFFFF, which asks for pages without a limit.
TEST(PipelineHandover, PagesToScanFollowTheScanAheadTags) {
  struct Case {
    int32_t scanAhead;
    int32_t maxPages;
    uint32_t expect;
  } cases[] = {{0, 7, 1}, {1, 7, 7}, {1, 0, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    Rig rig;
    rig.AddTag(TAG_SCANAHEAD, "ScanAhead", c.scanAhead);
    rig.AddTag(TAG_SCANAHEADMAXPAGES, "ScanAheadMaxPages", c.maxPages);
    rig.steps.pages = {Pattern(10, 1)};
    rig.ReadPage(100);
    EXPECT_EQ(rig.steps.lastPagesToScan.load(), c.expect) << c.scanAhead << "/" << c.maxPages;
    EXPECT_EQ(rig.flow.EndLevel(ZON_DRV_ESTACK, 0, 0), 0);
  }
}

TEST(PipelineHandover, PanelFailureStopsTheSetUp) {
  Rig rig;
  rig.steps.pages = {Pattern(10, 1)};
  rig.steps.panelError = ZON_ERR_NOTREADY;
  EXPECT_EQ(CodeOf([&] { rig.flow.StartPage(1); }), ZON_ERR_NOTREADY);
  // The panel is handled before the batch starts, so its error leaves no thread to join, and the
  // scanning flag must be down again for a later try.
  EXPECT_EQ(rig.steps.batches.load(), 0);
  EXPECT_FALSE(rig.flow.ScanThreadRunning());
  EXPECT_EQ(rig.State(), ScanIdle);
  EXPECT_FALSE(rig.driver.m_bScanning.load());
}

// ---- Cancel ----

TEST(PipelineHandover, HostCancelWhileStartPageWaits) {
  Rig rig;
  km::testhost::TestHost host;
  rig.flow.SetYieldHandle(host.YieldFunction());
  // The batch is held at its start, so no page can end the wait. StartPage keeps calling the yield
  // function while it waits, and the third answer cancels.
  host.YieldAnswer(3, ZON_ERR_CANCEL);
  rig.steps.pages = {Pattern(100, 1)};
  rig.steps.holdAtStart = true;
  EXPECT_EQ(CodeOf([&] { rig.flow.StartPage(1); }), ZON_ERR_CANCEL);
  ExpectBatchOver(rig);
  EXPECT_GE(host.YieldCalls(), 3);
  EXPECT_EQ(rig.flow.GetYieldProc() != nullptr, true);  // put back after the draining
}

TEST(PipelineHandover, HostCancelWhileDataIsAwaited) {
  Rig rig;
  km::testhost::TestHost host;
  rig.flow.SetYieldHandle(host.YieldFunction());
  rig.steps.pages = {Pattern(3000, 1)};
  rig.steps.holdAfterFirstBlock = true;
  rig.flow.StartPage(1);
  rig.flow.Forward();
  // StartPage and Forward may have called the yield function already, so the cancel is counted
  // from the calls made so far. A fixed number could strike too early or be past.
  host.YieldAnswer(host.YieldCalls() + 3, ZON_ERR_CANCEL);
  // The buffer must ask for more than the first block holds. Otherwise PutData would return
  // without waiting and never meet the cancel.
  uint8_t buffer[2000];
  EXPECT_EQ(CodeOf([&] { rig.flow.PutData(buffer, sizeof buffer); }), ZON_ERR_CANCEL);
  EXPECT_EQ(rig.steps.pageEnds, (std::vector<int32_t>{0}));  // the wait failed
  ExpectBatchOver(rig);
}

TEST(PipelineHandover, UnknownYieldHandleIsRefused) {
  Rig rig;
  EXPECT_EQ(CodeOf([&] { rig.flow.SetYieldHandle(0x7FFF1234); }), ZON_ERR_PARAM);
  // Zero is no unknown handle: it is accepted and takes the yield function away.
  rig.flow.SetYieldHandle(0);
  EXPECT_EQ(rig.flow.GetYieldProc(), nullptr);
}

TEST(PipelineHandover, EndingALevelEarlyCancelsTheBatch) {
  for (bool inData : {false, true}) {
    SCOPED_TRACE(inData ? "in ScanData" : "in ScanTags");
    Rig rig;
    for (int i = 0; i < 3; ++i) rig.steps.pages.push_back(Pattern(3000, static_cast<uint8_t>(i)));
    rig.flow.StartPage(1);
    // All three windows must be in the queue before the level ends, or the number discarded would
    // depend on how far the scan thread had come.
    EXPECT_TRUE(Eventually([&] { return rig.steps.windowsQueued.load() == 3; }));
    if (inData) {
      rig.flow.Forward();
      uint8_t buffer[1000];
      rig.flow.PutData(buffer, sizeof buffer);
    }
    EXPECT_EQ(rig.flow.EndLevel(ZON_DRV_EPAGE, 0, 0), 0);
    ExpectBatchOver(rig);
    // The current page was not finished in either state, so it counts with the two behind it: 1 +
    // 2 = 3. Asking also sets the count back, so the second call answers 0.
    EXPECT_EQ(rig.flow.ScanAheadClear(), 3);  // the windows that end discarded
    EXPECT_EQ(rig.flow.ScanAheadClear(), 0);
  }
}

TEST(PipelineHandover, ScanAheadClearDiscardsWindowsScannedAhead) {
  Rig rig;
  for (int i = 0; i < 4; ++i) rig.steps.pages.push_back(Pattern(800, static_cast<uint8_t>(i)));
  EXPECT_EQ(rig.ReadPage(4096), rig.steps.pages[0]);
  EXPECT_TRUE(Eventually([&] { return rig.steps.windowsQueued.load() == 4; }));
  // The call that cancels the batch answers 0. The windows it discarded, 4 queued less the 1
  // already read, are the answer of the next call.
  EXPECT_EQ(rig.flow.ScanAheadClear(), 0);
  ExpectBatchOver(rig);
  EXPECT_EQ(rig.flow.ScanAheadClear(), 3);
  EXPECT_EQ(rig.flow.ScanQueue().GetPagesScannedAhead(), 0);
}

TEST(PipelineHandover, GoingAwayMidBatchEndsTheThreads) {
  auto rig = std::make_unique<Rig>();
  // One page and 1 KB are both too little for pages of 5000 bytes, so the scan thread is blocked
  // in the queue when the rig is destroyed. The destructor has to wake it before joining; a
  // failure would show as a hang.
  rig->flow.SetQueueLimits(1, 1);
  for (int i = 0; i < 4; ++i) rig->steps.pages.push_back(Pattern(5000, static_cast<uint8_t>(i)));
  rig->flow.StartPage(1);
  rig.reset();  // held by both limits; nothing hangs
}

// ---- The end of a batch ----

TEST(PipelineHandover, AThrownZeroStillEndsTheBatch) {
  Rig rig;
  rig.steps.emptyFirstBatch = true;
  rig.steps.firstEnd = End::ThrowZero;
  // StartPage returns normally although there is no page. A caller can tell only by the state,
  // which is ScanIdle here and not ScanTags.
  rig.flow.StartPage(1);  // a scan done came, the host is not left waiting
  ExpectBatchOver(rig);
}

TEST(PipelineHandover, StopLetsTheBatchEndWithoutCancel) {
  Rig rig;
  rig.steps.pages = {Pattern(100, 1)};
  rig.ReadPage(4096);
  // A stop raises a flag of its own, apart from the cancel flag, and the batch then still ends
  // through EndLevel with 0.
  rig.steps.SetScanStop();
  EXPECT_TRUE(rig.driver.m_bScanStop.load());
  EXPECT_EQ(rig.flow.EndLevel(ZON_DRV_ESTACK, 0, 0), 0);
  EXPECT_EQ(rig.State(), ScanIdle);
}

// ---- The stale no-page rule ----

class StaleNopage : public ::testing::Test {
 protected:
  static constexpr DWORD kStart = 100000;
  static constexpr int32_t kLimit = 50;
  // The clock stands still unless a test moves it, so the border of the rule can be tried at
  // exactly 50 and 51.
  void SetUp() override { km::platform::SetTestClock({0, kStart, 0}); }
  // The test clock is shared by the whole process and would otherwise stay in force for the tests
  // that follow.
  void TearDown() override { km::platform::ClearTestClock(); }
};

TEST_F(StaleNopage, RealNopageFoundByAStartPageThatJoinedTheBatch) {
  for (DWORD late : {DWORD{kLimit}, DWORD{kLimit + 1}}) {
    SCOPED_TRACE(late);
    Rig rig;
    rig.AddTag(TAG_NOPAGETIMEOUT, "NopageTimeout", kLimit);
    rig.steps.pages = {Pattern(100, 1)};
    rig.steps.firstEnd = End::NoPage;
    EXPECT_EQ(rig.ReadPage(4096), rig.steps.pages[0]);
    // This is set only after the page was read, so that the reading can't overwrite it. The clock
    // still stands at kStart, which puts the host's message 50 or 51 after the batch's no-page.
    rig.driver.m_dwLastMessageTime = kStart + late;
    if (late == DWORD{kLimit}) {
      EXPECT_EQ(CodeOf([&] { rig.flow.StartPage(1); }), ZON_ERR_NOPAGE);  // at the limit: reported
      EXPECT_EQ(rig.steps.batches.load(), 1);
    } else {
      rig.flow.StartPage(1);  // stale: a new batch
      EXPECT_EQ(rig.State(), ScanTags);
      EXPECT_EQ(rig.steps.batches.load(), 2);
      EXPECT_EQ(rig.steps.lastFlags.load(), SDK_SCAN_FROM_STARTPAGE);
    }
  }
}

TEST_F(StaleNopage, SimulatedNopageOfTheStartPagesOwnBatch) {
  for (DWORD late : {DWORD{kLimit}, DWORD{kLimit + 1}}) {
    SCOPED_TRACE(late);
    Rig rig;
    rig.AddTag(TAG_NOPAGETIMEOUT, "NopageTimeout", kLimit);
    rig.steps.pages = {Pattern(100, 1)};
    // The first batch gives no page, so pages[0] is left for the second batch, where the stale
    // case reads it.
    rig.steps.emptyFirstBatch = true;
    rig.steps.firstEnd = End::SimulatedNoPage;
    rig.driver.m_dwLastMessageTime = kStart + late;
    if (late == DWORD{kLimit}) {
      EXPECT_EQ(CodeOf([&] { rig.flow.StartPage(1); }), ZON_ERR_NOPAGE);
    } else {
      rig.flow.StartPage(1);
      EXPECT_EQ(rig.steps.batches.load(), 2);
      EXPECT_EQ(rig.steps.lastFlags.load(), SDK_SCAN_FROM_PAGELOADED);  // the marker went with the first set-up
      EXPECT_EQ(rig.ReadRest(4096), rig.steps.pages[0]);
    }
  }
}

TEST_F(StaleNopage, PageLoadedRightAfterANopageDoesNotAsk) {
  Rig rig;
  rig.AddTag(TAG_FEEDER, "Feeder", 1);
  rig.AddTag(TAG_NOPAGETIMEOUT, "NopageTimeout", kLimit);
  rig.steps.paperLoaded = false;
  EXPECT_EQ(rig.flow.PageLoaded(1), ZON_DRV_STACKNOPAGE);
  EXPECT_EQ(rig.steps.loadedQuestions, 1);
  // At 49 the last answer still holds and the scanner is not asked. One step later, at 50, it is
  // asked again. The border differs from the StartPage tests above, where 50 is still within the
  // limit.
  km::platform::AdvanceTestClock(kLimit - 1);
  EXPECT_EQ(rig.flow.PageLoaded(1), ZON_DRV_STACKNOPAGE);
  EXPECT_EQ(rig.steps.loadedQuestions, 1);
  km::platform::AdvanceTestClock(1);
  rig.steps.paperLoaded = true;
  EXPECT_EQ(rig.flow.PageLoaded(1), ZON_DRV_STACKPAGE);
  EXPECT_EQ(rig.steps.loadedQuestions, 2);
}

// ---- The page-loaded question ----

TEST(PipelineHandover, PageLoadedAsksTheScannerOrStartsTheBatch) {
  Rig rig;
  // The reference is kept because the test changes the feeder's value between the questions.
  auto& feeder = rig.AddTag(TAG_FEEDER, "Feeder", 0);
  EXPECT_EQ(rig.flow.PageLoaded(1), 0);  // no feeder
  feeder.value = 1;
  EXPECT_EQ(rig.flow.PageLoaded(0), 0);  // not asking about the feeder

  rig.steps.queueTagWhenAsked = true;
  EXPECT_EQ(rig.flow.PageLoaded(1), ZON_DRV_STACKPAGE);
  EXPECT_EQ(rig.steps.loadedQuestions, 1);
  ASSERT_EQ(rig.steps.applied.size(), 1u);  // the tag it queued was applied and passed on
  EXPECT_TRUE(rig.steps.appliedForwarded[0]);
  EXPECT_EQ(rig.next.Count(ZON_TAG_SET_LONG), 1u);

  feeder.value = 1 | 0x40000;  // try the feeder without asking: the batch starts
  rig.steps.pages = {Pattern(300, 1)};
  EXPECT_EQ(rig.flow.PageLoaded(1), ZON_DRV_STACKPAGE);
  // PageLoaded has done the work of a StartPage here, so the host can go on to Forward directly.
  EXPECT_EQ(rig.State(), ScanTags);
  EXPECT_EQ(rig.steps.lastFlags.load(), SDK_SCAN_FROM_PAGELOADED);
  EXPECT_EQ(rig.flow.PageLoaded(1), ZON_DRV_STACKPAGE);  // the page is there already
  rig.flow.Forward();
  // Asking twice has not used up any of the page: it is still read whole.
  EXPECT_EQ(rig.ReadRest(4096), rig.steps.pages[0]);
}

TEST(PipelineHandover, PageLoadedWithoutAFeederTagFails) {
  Rig rig;
  // A missing feeder tag is an error, unlike a feeder tag with the value 0, which gives the plain
  // answer 0.
  EXPECT_EQ(CodeOf([&] { rig.flow.PageLoaded(1); }), ZON_ERR_NOTAG);
}

}  // namespace
