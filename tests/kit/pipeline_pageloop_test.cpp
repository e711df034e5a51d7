// The kit's batch and page loop, run on the test thread against the test driver's steps: the
// source selection by ScanType, Feeder bits, page count and scan flags; the messages of each side;
// windows and duplex; batch separators; cancel; and the clean-up on every path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "support/TestDriver.h"
#include "support/TraceCapture.h"
#include "testsupport/Codes.h"
#include "testsupport/TempRoot.h"

using km::test::CodeOf;

namespace {

using kittest::PageBytes;
using kittest::TestDriverC;
using kittest::TestLongTag;
using Step = TestDriverC::Step;

constexpr uint16_t kScanTypeTag = 0x514;
constexpr uint32_t kFeederOnly = 0x1;
// 0x1 is the feeder and 0x2 the flatbed; the source table also uses 0x2 alone for a scanner
// without a feeder.
constexpr uint32_t kFeederAndFlatbed = 0x3;
// With both sources and ScanType 0, this bit lets the loop choose by whether paper is loaded.
// Without it the loop scans a single page and leaves ScanType at 0.
constexpr uint32_t kKnowsLoaded = 0x10000;
// The feeder is tried before the flatbed, and a no-page answer at its batch start moves the loop
// on to the flatbed, unless the scan was asked for from a page-loaded message.
constexpr uint32_t kFeederFirst = 0x40000;
constexpr uint32_t kStopInPage = 0x8000000;

// A test driver with the tags the loop reads, a scan queue that never holds the loop back, and
// the loop's messages read back as short texts ("WS", "T101=40", "D40", "WD", "NP", "E-4464").
struct PageLoopRig {
  // Declared before the tags because they are built on a reference to it; members are destroyed in
  // reverse order, so it also outlives them.
  TestDriverC driver;
  TestLongTag scanType{driver, kScanTypeTag, "ScanType", 3};
  TestLongTag feeder{driver, TAG_FEEDER, "Feeder", kFeederOnly};
  TestLongTag window{driver, TAG_WINDOW, "Window", 0};
  TestLongTag jobSep{driver, TAG_JOBSEPDETECTED, "JobSepDetected", 0};
  std::unique_ptr<TestLongTag> frontCount;

  explicit PageLoopRig(size_t pages = 3, size_t bytes = 40) {
    driver.kitLoop = true;
    // Small enough that a page takes several reads: 40 bytes come as 25 and 15, and 60 bytes as
    // 25, 25 and 10.
    driver.blockSize = 25;
    for (size_t i = 0; i < pages; ++i) driver.pages.push_back(PageBytes(bytes, static_cast<uint8_t>(i)));
    // Has to follow the construction of the tags. Whoever adds a tag later, such as Windows() or a
    // single test, calls it again.
    driver.FixUpTagIDs();
    // Run() fills the queue and Messages() empties it on the same thread, so a put that paused for
    // a limit would never be woken.
    driver.m_PageFlow.ScanQueue().SetMaxPagesAhead(1000);
    driver.m_PageFlow.ScanQueue().SetMaxBytes(0xFFFFFFFFu);
  }
  ~PageLoopRig() { Messages(); }  // nothing left for the queue's destructor

  void Windows(int32_t front) {
    driver.m_bSeveralWindows = true;
    frontCount = std::make_unique<TestLongTag>(driver, 0x7FF0, "WindowCountFront", front);
    driver.FixUpTagIDs();
  }
  // The loop's end: 0, or the code it threw.
  int32_t Run(int32_t pages, uint32_t flags = SDK_SCAN_FROM_STARTPAGE) {
    // The count is passed unsigned, so -1 becomes 0xFFFFFFFF, which the source table uses as "no
    // limit".
    return CodeOf([&] { driver.ScanPages(static_cast<uint32_t>(pages), flags); });
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    SDKWriteDataQueueC& q = driver.m_PageFlow.ScanQueue();
    // The check has to come before each take: a time-out of 0 waits without end on an empty queue.
    while (!q.IsEmpty()) {
      // The qualified name calls SDKScanQueueC's own GetBuffer and skips any override in
      // SDKWriteDataQueueC, so the messages come out as they were queued.
      std::unique_ptr<SDKMsgC> m(q.SDKScanQueueC::GetBuffer(0, nullptr, 0));
      switch (m->GetType()) {
        case SDK_MSG_WINDOW_START: out.push_back("WS"); break;
        case SDK_MSG_WINDOW_DONE: out.push_back("WD"); break;
        case SDK_MSG_NEXTPAGE: out.push_back("NP"); break;
        case SDK_MSG_DATA: out.push_back("D" + std::to_string(static_cast<SDKMsgDataBaseC*>(m.get())->GetSize())); break;
        case SDK_MSG_ERROR: out.push_back("E" + std::to_string(static_cast<SDKMsgErrorC*>(m.get())->GetCode())); break;
        case SDK_MSG_TAG_LONG: {
          auto* t = static_cast<SDKMsgTagLongC*>(m.get());
          char text[32];
          // The tag is printed in hex and the value in decimal, so tag 0x101 with value 60 reads
          // "T101=60".
          std::snprintf(text, sizeof text, "T%X=%d", t->GetTag(), t->GetValue());
          out.push_back(text);
          break;
        }
        // An unexpected type stays visible as "?" and its number, so it breaks a comparison
        // instead of vanishing.
        default: out.push_back("?" + std::to_string(m->GetType())); break;
      }
    }
    return out;
  }
  // The Window values queued, in order.
  std::vector<int32_t> WindowsSent() {
    std::vector<int32_t> out;
    // This drains the whole queue, so a test can ask for either the windows or the messages of a
    // run, not both. "T69A=" is five characters long, hence substr(5).
    for (const std::string& m : Messages())
      if (m.rfind("T69A=", 0) == 0) out.push_back(std::stoi(m.substr(5)));
    return out;
  }
};

// A tag whose value the driver works out anew at each read (a state of the scanner), counting
// the reads that reach the driver.
class PageLoopStatusTag : public TestLongTag {
 public:
  using TestLongTag::TestLongTag;
  bool IsReadOnly() override { return true; }
  // No two reads that reach this method return the same number, so equal results in a row can only
  // come from the tag cache.
  int32_t DriverGetLong(int32_t) override { return ++asked; }
  int32_t asked = 0;
};

TEST(PageLoop, SourceSelectionAndPageCounts) {
  // The rows cover a fixed source (ScanType 2, 3 or 4) and the automatic choice (0). In duplex the
  // count is rounded up to whole sheets, so three sides become four; the flatbed gives one page
  // whatever was asked.
  struct Case {
    const char* name;
    int32_t scanType;
    uint32_t feederBits;
    int32_t pages;
    uint32_t flags;
    size_t feederPages;   // pages in the feeder; the flatbed always has one
    bool paperLoaded;
    int32_t result;
    size_t sidesRead;
    int batchStarts;
    // The loop writes the source it settled on back into the tag: 3 for the feeder, 2 for the
    // flatbed. A 0 here means the choice was left open.
    int32_t scanTypeAfter;
  } cases[] = {
      {"feeder, two of three", 3, kFeederOnly, 2, SDK_SCAN_FROM_STARTPAGE, 3, true, 0, 2, 1, 3},
      {"feeder, no limit ends when empty", 3, kFeederOnly, -1, SDK_SCAN_FROM_STARTPAGE, 3, true, ZON_ERR_NOPAGE, 3, 1, 3},
      {"duplex, three sides become four", 4, kFeederOnly, 3, SDK_SCAN_FROM_STARTPAGE, 6, true, 0, 4, 1, 4},
      {"flatbed scans one", 2, kFeederAndFlatbed, 5, SDK_SCAN_FROM_STARTPAGE, 3, true, 0, 1, 1, 2},
      {"automatic without flatbed is the feeder", 0, kFeederOnly, 2, SDK_SCAN_FROM_STARTPAGE, 3, true, 0, 2, 1, 3},
      {"automatic without feeder is the flatbed", 0, 0x2, 4, SDK_SCAN_FROM_STARTPAGE, 3, true, 0, 1, 1, 2},
      {"automatic, both, unknown paper: one page", 0, kFeederAndFlatbed, 4, SDK_SCAN_FROM_STARTPAGE, 3, true, 0, 1, 1,
       0},
      {"automatic, paper loaded: feeder", 0, kFeederAndFlatbed | kKnowsLoaded, 2, SDK_SCAN_FROM_STARTPAGE, 3, true, 0, 2,
       1, 3},
      {"automatic, no paper: flatbed", 0, kFeederAndFlatbed | kKnowsLoaded, 2, SDK_SCAN_FROM_STARTPAGE, 3, false, 0, 1,
       1, 2},
      {"automatic, no paper, stack message: none", 0, kFeederAndFlatbed | kKnowsLoaded, 2, SDK_SCAN_FROM_PAGELOADED, 3,
       false, ZON_ERR_NOPAGE, 0, 0, 0},
      {"automatic, feeder first, empty: flatbed once", 0, kFeederAndFlatbed | kKnowsLoaded | kFeederFirst, 2,
       SDK_SCAN_FROM_STARTPAGE, 0, true, 0, 1, 2, 2},
      {"automatic, feeder first, empty, stack message", 0, kFeederAndFlatbed | kKnowsLoaded | kFeederFirst, 2,
       SDK_SCAN_FROM_PAGELOADED, 0, true, ZON_ERR_NOPAGE, 0, 1, 3},
      {"automatic, feeder first, loaded", 0, kFeederAndFlatbed | kKnowsLoaded | kFeederFirst, 2,
       SDK_SCAN_FROM_STARTPAGE, 3, true, 0, 2, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageLoopRig rig(3);
    rig.scanType.value = c.scanType;
    rig.feeder.value = static_cast<int32_t>(c.feederBits);
    rig.driver.paperLoaded = c.paperLoaded;
    const size_t feederPages = c.feederPages;
    // An empty feeder answers the batch start with no page; the flatbed has its page.
    rig.driver.onStep = [&rig, feederPages](TestDriverC&, Step s) {
      // The loop has set ScanType to 2 by the time it falls back to the flatbed, so only the
      // feeder's start fails and the second start goes through.
      if (s == Step::BatchStart && rig.scanType.value != 2 && feederPages == 0) throw ZON_ERR_NOPAGE;
    };
    // Only ever adds pages. A row with an empty feeder keeps the rig's three, which gives the
    // flatbed its page to read.
    if (c.feederPages > rig.driver.pages.size()) rig.driver.pages.resize(c.feederPages, PageBytes(40, 9));
    EXPECT_EQ(rig.Run(c.pages, c.flags), c.result);
    EXPECT_EQ(rig.driver.pagesRead, c.sidesRead);
    EXPECT_EQ(rig.driver.StepCount(Step::BatchStart), c.batchStarts);
    // A feeder attempt followed by the flatbed makes two starts but still one finish. With no
    // start there is no finish either.
    EXPECT_EQ(rig.driver.StepCount(Step::BatchFinish), c.batchStarts ? 1 : 0);
    EXPECT_EQ(rig.driver.StepCount(Step::PageFinish), rig.driver.StepCount(Step::PageStart));
    EXPECT_EQ(rig.scanType.value, c.scanTypeAfter);
    // Checked for every row, so the cache has to be off again after a run that ended by a throw
    // too.
    EXPECT_FALSE(rig.driver.GetTagCacheFlag());
  }
}

TEST(PageLoop, EachSideIsWindowStartTagsDataWindowDone) {
  PageLoopRig rig(2, 60);
  EXPECT_EQ(rig.Run(2), 0);
  // The 60 bytes arrive as 25 + 25 + 10. NP stands between two pages and isn't sent after the last
  // one.
  const std::vector<std::string> expected = {"WS", "T101=60", "D25", "D25", "D10", "WD", "T69A=0", "NP",
                                             "WS", "T101=60", "D25", "D25", "D10", "WD", "T69A=0"};
  EXPECT_EQ(rig.Messages(), expected);
  EXPECT_EQ(rig.driver.m_lPagesScanned, 2);
  EXPECT_EQ(rig.driver.m_iNumberOfPages, 0);
}

TEST(PageLoop, WindowsRunThroughFrontAndBack) {
  struct Case {
    const char* name;
    int32_t scanType;
    int32_t frontWindows;
    int32_t pages;
    // Each value is queued after a side and names the window to go on with. In duplex the front is
    // followed by -1 for the back, and the back by 0; with two front windows the order is 2, then
    // 0.
    std::vector<int32_t> sent;
  } cases[] = {
      {"duplex, one window a side", 4, 1, 4, {-1, 0, -1, 0}},
      {"simplex, two windows", 3, 2, 2, {2, 0, 2, 0}},
      {"back only", 6, 1, 2, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageLoopRig rig(6);
    rig.Windows(c.frontWindows);
    rig.scanType.value = c.scanType;
    EXPECT_EQ(rig.Run(c.pages), 0);
    EXPECT_EQ(rig.WindowsSent(), c.sent);
    // Every window is a read of its own, so two pages with two front windows make four.
    EXPECT_EQ(rig.driver.pagesRead, static_cast<size_t>(c.pages * (c.frontWindows > 1 ? 2 : 1)));
  }
}

TEST(PageLoop, SeparatorsEndThePageWithoutWindowDone) {
  struct Case {
    const char* name;
    Step where;
    // A separator seen by the forward tags uses up two of the five pages, which leaves four page
    // starts; one seen by a read uses up one, so all five happen. Six pages are loaded so that the
    // feeder can't run out first.
    int pageStarts;  // of a batch of five
  } cases[] = {
      {"found by the forward tags: counted twice", Step::ForwardTags, 4},
      {"found by a read: counted once", Step::ReadData, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageLoopRig rig(6);
    bool once = true;
    rig.driver.onStep = [&](TestDriverC& d, Step s) {
      if (s != c.where || !once) return;
      // Cleared before the throw below, so that only the first page is a separator and the rest of
      // the batch runs normally.
      once = false;
      if (s == Step::ForwardTags) {
        d.m_bBatchSepOnPage = true;
      } else {
        // The loop turns this code into a queued error message and carries on, which is why Run()
        // still returns 0.
        throw ZON_ERR_BATCHSEP;
      }
    };
    EXPECT_EQ(rig.Run(5), 0);
    EXPECT_EQ(rig.driver.StepCount(Step::PageStart), c.pageStarts);
    const std::vector<std::string> messages = rig.Messages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0], "WS");
    EXPECT_EQ(messages[1], "T101=40");
    EXPECT_EQ(messages[2], "E-4464");
    EXPECT_EQ(messages[3], "NP");  // no window done, no Window tag
  }
}

TEST(PageLoop, CleanupIgnoredAndFinishesRunOnceOnEveryPath) {
  {
    SCOPED_TRACE("a failing page clean-up");
    PageLoopRig rig(3);
    rig.driver.onStep = [](TestDriverC&, Step s) {
      if (s == Step::PageCleanup) throw ZON_ERR_PAPERJAM;
    };
    // The error is dropped and the remaining pages are still read, unlike the failures in the
    // table below.
    EXPECT_EQ(rig.Run(3), 0);
    EXPECT_EQ(rig.driver.pagesRead, 3u);
  }
  struct Case {
    Step where;
    // A failed batch start never reached a page, so no page finish is due. A page start that fails
    // is still finished, and a finish that throws isn't called a second time.
    int pageFinishes;
  } failures[] = {{Step::BatchStart, 0}, {Step::PageStart, 1}, {Step::ReadData, 1}, {Step::PageFinish, 1}};
  for (const Case& c : failures) {
    SCOPED_TRACE(static_cast<int>(c.where));
    PageLoopRig rig(3);
    rig.driver.onStep = [&c](TestDriverC&, Step s) {
      if (s == c.where) throw ZON_ERR_PAPERJAM;
    };
    EXPECT_EQ(rig.Run(3), ZON_ERR_PAPERJAM);
    EXPECT_EQ(rig.driver.StepCount(Step::PageFinish), c.pageFinishes);
    // Holds even when the batch start itself failed.
    EXPECT_EQ(rig.driver.StepCount(Step::BatchFinish), 1);
    EXPECT_EQ(rig.driver.StepCount(Step::PageCleanup), 0);
  }
  {
    SCOPED_TRACE("a separator from the page start is a fault of the step");
    PageLoopRig rig(3);
    rig.driver.onStep = [](TestDriverC&, Step s) {
      if (s == Step::PageStart) throw ZON_ERR_BATCHSEP;
    };
    // The separator code is accepted from a read, but from the page start it comes out as a
    // software error.
    EXPECT_EQ(rig.Run(3), ZON_ERR_SOFTWARE);
  }
}

TEST(PageLoop, CancelFinishesTheSheetUnlessStopIsSupported) {
  struct Case {
    const char* name;
    uint32_t feederBits;
    size_t sidesRead;
  } cases[] = {
      {"stop unsupported: the sheet's back side is scanned, then the loop ends", kFeederOnly, 2},
      {"stop supported: the scanner's cancel ends the batch, not the loop", kFeederOnly | kStopInPage, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageLoopRig rig(6);
    rig.Windows(1);  // the sheet's sides are told apart by their windows
    rig.scanType.value = 4;
    rig.feeder.value = static_cast<int32_t>(c.feederBits);
    rig.driver.onStep = [](TestDriverC& d, Step s) {
      // Raised once, while the first side is starting, so the cancel always arrives in the middle
      // of a sheet.
      if (s == Step::PageStart && d.nextPage == 0) d.m_bScanCancel.store(true);
    };
    EXPECT_EQ(rig.Run(6), ZON_ERR_CANCEL);
    EXPECT_EQ(rig.driver.StepCount(Step::Cancel), 1);
    EXPECT_EQ(rig.driver.StepCount(Step::BatchFinish), 1);
    EXPECT_EQ(rig.driver.pagesRead, c.sidesRead);
    rig.driver.m_bScanCancel.store(false);
  }
}

TEST(PageLoop, JobSeparatorTagAtOnceOrAfterTheSheet) {
  struct Case {
    const char* name;
    // The argument for QueueJobSepDetected: false queues the tag straight away, while true holds
    // it until the sheet has ended.
    bool now;
    bool afterSheet;
  } cases[] = {{"front, not now: at once", false, false}, {"front, now: after the sheet", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageLoopRig rig(1);
    rig.driver.onStep = [&c](TestDriverC& d, Step s) {
      if (s == Step::ForwardTags) d.QueueJobSepDetected(c.now);
    };
    EXPECT_EQ(rig.Run(1), 0);
    const std::vector<std::string> m = rig.Messages();
    ASSERT_FALSE(m.empty());
    if (c.afterSheet) {
      EXPECT_EQ(m.back(), "T5A8=1");   // behind the window done and the Window tag
      EXPECT_EQ(rig.jobSep.value, 1);  // and applied to the driver's tag
    } else {
      // Directly behind the window start, ahead of the side's data. This path only queues the
      // message and leaves the driver's own tag at 0.
      EXPECT_EQ(m[1], "T5A8=1");
      EXPECT_EQ(rig.jobSep.value, 0);
    }
  }
}

// Every sheet's end replays the end-of-page messages, and says so even when there are none.
TEST(PageLoop, EachSheetsEndTracesItsReplay) {
  km::test::ScopedRoot root;
  kittest::TraceCaptureC trace;
  PageLoopRig rig(3);
  int forwards = 0;  // the first sheet leaves a message to replay, the others none
  rig.driver.onStep = [&forwards](TestDriverC& d, Step s) {
    if (s == Step::ForwardTags && forwards++ == 0) d.QueueJobSepDetected(true);
  };
  EXPECT_EQ(rig.Run(3), 0);
  EXPECT_EQ(trace.Count("ScanPages replaying end of page messages"), 3u);
}

TEST(PageLoop, BatchSepModesAndSideChange) {
  {
    SCOPED_TRACE("mode 3 ends the batch after the page with a simulated no-page");
    PageLoopRig rig(3);
    TestLongTag mode(rig.driver, 0x1060, "BatchSepMode", 3);
    rig.driver.FixUpTagIDs();
    rig.driver.onStep = [](TestDriverC& d, Step s) {
      if (s == Step::ForwardTags) {
        EXPECT_EQ(d.CheckBatchSepMode(), 3);
      }
    };
    EXPECT_EQ(rig.Run(3), 0);  // thrown as 0: the loop queued the batch's end itself
    // Three pages were loaded and asked for, but the batch ends after the first.
    EXPECT_EQ(rig.driver.pagesRead, 1u);
    const std::vector<std::string> m = rig.Messages();
    EXPECT_EQ(m.back(), "E-4401");
  }
  {
    SCOPED_TRACE("a stand-in page when the sides changed");
    PageLoopRig rig(1);
    rig.driver.m_iNumberOfPages = 3;
    rig.driver.SideChanged();
    const std::vector<std::string> expected = {"WS", "T5A8=1", "E-4464", "NP"};
    EXPECT_EQ(rig.Messages(), expected);
  }
}

// A state tag read twice by every step: the batch start reads one value, each page from its start
// to its finish one value of its own, and the steps outside (clean-up, batch finish) read afresh.
TEST(PageLoop, EachPageReadsAStateTagOnceFromItsStartToItsFinish) {
  PageLoopRig rig(2);
  PageLoopStatusTag state(rig.driver, 0x7FF1, "ScannerState");
  rig.driver.FixUpTagIDs();
  // Per step, its two reads.
  std::vector<std::tuple<Step, int32_t, int32_t>> reads;
  rig.driver.onStep = [&](TestDriverC&, Step s) {
    const int32_t first = state.CachedDriverGetLong(0);
    // The first read is kept in a variable because C++ doesn't fix the order in which function
    // arguments are evaluated.
    reads.emplace_back(s, first, state.CachedDriverGetLong(0));
  };
  ASSERT_EQ(rig.Run(2), 0);
  // An equal pair came from the cache, and a rising pair means that both reads reached the driver.
  // The first page holds 2 from start to finish, its clean-up reads 3 and 4, and the second page
  // starts afresh with 5. Each page has two ReadData steps because its 40 bytes come as 25 and 15.
  const std::vector<std::tuple<Step, int32_t, int32_t>> expected = {
      {Step::BatchStart, 1, 1},  {Step::PageStart, 2, 2},   {Step::ForwardTags, 2, 2}, {Step::ReadData, 2, 2},
      {Step::ReadData, 2, 2},    {Step::PageFinish, 2, 2},  {Step::PageCleanup, 3, 4}, {Step::PageStart, 5, 5},
      {Step::ForwardTags, 5, 5}, {Step::ReadData, 5, 5},    {Step::ReadData, 5, 5},    {Step::PageFinish, 5, 5},
      {Step::PageCleanup, 6, 7}, {Step::BatchFinish, 8, 9},
  };
  EXPECT_EQ(reads, expected);
  EXPECT_FALSE(rig.driver.GetTagCacheFlag());
}

}  // namespace
