// The filter framework: filters on threads of their own, chained by the manager through the
// queues of its nodes; the handlers' answers end or drain a filter; the blank-page filter; the
// driver's chain with the kit filter thread as its last filter; the filters that run pages through
// the runtime's modules, each on its own thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "kit/filters/CDeleteBlankPage.h"
#include "kit/filters/CFilterManager.h"
#include "kit/filters/CSaveFileFilter.h"
#include "kit/filters/CZonmFilter.h"
#include "kit/pipeline/SDKScanQueueC.h"
#include "platform/handles.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "runtime/imagecontainers.h"
#include "support/TestDriver.h"
#include "testsupport/TempRoot.h"

namespace {

// Messages as short texts: "WS", "WD", "NP", "SD", "E<code>", "D<size>", "L<tag>=<value>".
std::string FrameworkText(const SDKMsgC& msg) {
  switch (msg.GetType()) {
    case SDK_MSG_WINDOW_START: return "WS";
    case SDK_MSG_WINDOW_DONE: return "WD";
    case SDK_MSG_NEXTPAGE: return "NP";
    case SDK_MSG_SCAN_DONE: return "SD";
    // The message type decides the cast, so a new case must pair its type with the class that
    // carries it.
    case SDK_MSG_ERROR: return "E" + std::to_string(static_cast<const SDKMsgErrorC&>(msg).GetCode());
    case SDK_MSG_DATA: return "D" + std::to_string(static_cast<const SDKMsgDataBaseC&>(msg).GetSize());
    case SDK_MSG_TAG_LONG: {
      const auto& tag = static_cast<const SDKMsgTagLongC&>(msg);
      return "L" + std::to_string(tag.GetTag()) + "=" + std::to_string(tag.GetValue());
    }
    // A type not listed still leaves a "?" in the result, so an unexpected message breaks the
    // comparison instead of going unnoticed.
    default: return "?";
  }
}

std::vector<std::string> FrameworkDrain(SDKQueueC& queue) {
  std::vector<std::string> out;
  // The loop ends at the first moment the queue is empty, so it may run only after the thread that
  // fills the queue has ended. Each message taken out belongs to the caller and is freed here.
  while (!queue.IsEmpty()) {
    std::unique_ptr<SDKMsgC> msg(queue.GetBuffer(0, nullptr, 0));
    out.push_back(FrameworkText(*msg));
  }
  return out;
}

SDKMsgC* FrameworkData(uint32_t size) {
  // The buffer holds 0x1000 bytes and the size is not checked, so callers must stay at or below
  // 4096. The message is handed over with its ownership, normally to a queue.
  auto* msg = new SDKMsgDataC<0x1000>;
  for (uint32_t i = 0; i < size; ++i) msg->GetPtr()[i] = static_cast<uint8_t>(i);
  msg->SetSize(size);
  return msg;
}

// Counts the messages it passes on; its data handler can answer -1.
class CountingFilter : public CFilter {
 public:
  bool dropFromData = false;
  int passed = 0;
  // A handler owns the message it is given. When it answers -1 it has to delete the message
  // itself, since nothing passes it on.
  int32_t DataMessage(SDKMsgC* pMsg) override {
    if (dropFromData) {
      delete pMsg;
      return -1;
    }
    return CFilter::DataMessage(pMsg);
  }
  void PutMessage(SDKMsgC* pMsg) override {
    // Counted on the way out, so a message dropped by the data handler is not included.
    ++passed;
    CFilter::PutMessage(pMsg);
  }
};

TEST(KitFilterManagerTest, AnEmptyManagerAnswersItsInputAndStartsNothing) {
  SDKQueueC input;
  CFilterManager manager;
  manager.SetInputQueue(&input);
  // With no filter in between, the input queue itself is the output, and a reader can use the
  // manager without asking whether it has filters.
  EXPECT_EQ(manager.GetOutputQueue(), &input);
  EXPECT_EQ(manager.GetCount(), 0);
  manager.StartAll();
  manager.WaitAll();
  manager.SetValue(7);
  EXPECT_EQ(manager.GetValue(), 7);
}

TEST(KitFilterManagerTest, TwoFiltersAreChainedThroughTheirNodes) {
  SDKQueueC input;
  CFilterManager manager;
  manager.SetInputQueue(&input);
  auto* first = new CountingFilter;
  auto* second = new CountingFilter;
  manager.AddFilter(first);
  manager.AddFilter(second);
  EXPECT_EQ(manager.GetCount(), 2);
  EXPECT_EQ(first->GetInputQueue(), &input);
  EXPECT_EQ(second->GetInputQueue(), first->GetOutputQueue());
  EXPECT_EQ(manager.GetOutputQueue(), second->GetOutputQueue());
  // The queue is filled before the threads start. The scan done at its end stops the first filter,
  // which passes it on so that the second stops too; without it WaitAll would not return.
  for (SDKMsgC* m : std::initializer_list<SDKMsgC*>{new SDKMsgWindowStartC(1), FrameworkData(10), new SDKMsgWindowDoneC,
                                                    new SDKMsgScanDoneC})
    input.PutBuffer(m);
  manager.StartAll();
  manager.WaitAll();
  EXPECT_EQ(first->passed, 4);
  EXPECT_EQ(second->passed, 4);
  EXPECT_EQ(FrameworkDrain(*manager.GetOutputQueue()), (std::vector<std::string>{"WS", "D10", "WD", "SD"}));
  // The output must be drained before this call, because afterwards the manager answers its input
  // queue again.
  manager.RemoveAll();
  EXPECT_EQ(manager.GetCount(), 0);
  EXPECT_EQ(manager.GetOutputQueue(), &input);
}

TEST(KitFilterManagerTest, HandlerAnswersEndOrDrainTheFilter) {
  struct Case {
    const char* name;
    bool dropFromData;
    // A function and not a list, so the messages are created only when their case runs and pass
    // straight to the input queue.
    std::vector<SDKMsgC*> (*script)();
    std::vector<std::string> out;
    std::vector<std::string> left;  // still in the input when the thread has ended
  } cases[] = {
      {"-1 drains up to the next error",
       true,
       [] {
         // The window start passes, and the data is dropped with -1. The window done and the error
         // are then taken out without being passed on, and the error ends the draining, so the
         // scan done stays in the input.
         return std::vector<SDKMsgC*>{new SDKMsgWindowStartC(1), FrameworkData(5), new SDKMsgWindowDoneC,
                                      new SDKMsgErrorC(-4450), new SDKMsgScanDoneC};
       },
       {"WS"},
       {"SD"}},
      {"a batch separator keeps the filter running",
       false,
       [] {
         // The separator is passed on and the filter goes on reading. It is the scan done that
         // ends it, which leaves the last window start untouched.
         return std::vector<SDKMsgC*>{new SDKMsgErrorC(ZON_ERR_BATCHSEP), new SDKMsgWindowStartC(1),
                                      new SDKMsgScanDoneC, new SDKMsgWindowStartC(1)};
       },
       {"E-4464", "WS", "SD"},
       {"WS"}},
      {"another error ends it",
       false,
       [] { return std::vector<SDKMsgC*>{new SDKMsgErrorC(-4450), new SDKMsgWindowStartC(1)}; },
       {"E-4450"},
       {"WS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the filter, so they are destroyed after it and outlive its use of them.
    SDKQueueC input, output;
    CountingFilter filter;
    filter.dropFromData = c.dropFromData;
    filter.SetInputQueue(&input);
    filter.SetOutputQueue(&output);
    for (SDKMsgC* m : c.script()) input.PutBuffer(m);
    filter.StartThread();
    filter.WaitThread();
    EXPECT_EQ(FrameworkDrain(output), c.out);
    EXPECT_EQ(FrameworkDrain(input), c.left);
  }
}

TEST(KitFilterManagerTest, ASecondStartSaysSoAndKeepsTheRunningThread) {
  // The journal is shared between tests, so it is emptied first; the single box counted below must
  // come from the second start.
  km::platform::ClearMessageBoxJournal();
  SDKQueueC input, output;
  CountingFilter filter;
  filter.SetInputQueue(&input);
  filter.SetOutputQueue(&output);
  filter.StartThread();
  filter.StartThread();
  const auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Filter thread already started");
  EXPECT_EQ(boxes[0].caption, "Error");
  // One scan done ends one thread. A second thread would be left waiting at the empty input.
  input.PutBuffer(new SDKMsgScanDoneC);
  filter.WaitThread();
  EXPECT_FALSE(filter.ThreadStarted());
  EXPECT_EQ(FrameworkDrain(output), std::vector<std::string>{"SD"});  // one thread took it
}

TEST(KitFilterManagerTest, TheBlankPageFilterDropsBlankPagesWithScanAheadOff) {
  SDKScanQueueC scanQueue;
  SDKQueueC input, output;
  CDeleteBlankPage filter(&scanQueue);
  filter.SetInputQueue(&input);
  filter.SetOutputQueue(&output);
  for (SDKMsgC* m : std::initializer_list<SDKMsgC*>{
           new SDKMsgWindowStartC(1), new SDKMsgTagLongC(TAG_JOBSEPDETECTED, 0), new SDKMsgTagLongC(0x1725, 1),
           new SDKMsgTagLongC(0x101, 10), FrameworkData(10), new SDKMsgWindowDoneC, new SDKMsgNextPageC,
           new SDKMsgWindowStartC(1), new SDKMsgTagLongC(0x101, 20), FrameworkData(20), new SDKMsgWindowDoneC,
           new SDKMsgNextPageC, new SDKMsgWindowStartC(1), FrameworkData(30), new SDKMsgErrorC(-4450)})
    input.PutBuffer(m);
  // The first page, the one with 0x1725 set to 1, loses its window start, tag 257, data and window
  // done, and one E-4401 stands in their place. Its other two tags and the next-page message still
  // come through. The second page passes unchanged.
  filter.StartThread();
  filter.WaitThread();
  const std::vector<std::string> expected = {"L1448=0", "L5925=1", "E-4401", "NP",  // the blank page
                                             "WS", "L257=20", "D20", "WD", "NP",     // a normal page
                                             "WS", "D30", "E-4450"};                 // released by the error
  EXPECT_EQ(FrameworkDrain(output), expected);
}

// A driver with one filter of its own: the kit filter thread closes its chain.
class KitFilterChainDriver : public kittest::TestDriverC {
 public:
  void AddFilters(CFilterManager& manager) override { manager.AddFilter(new CountingFilter); }
};

// The kit filter thread closes the chain as its main filter: it waits for the scan thread's start
// event, and sets the done event the scan thread waits for before it closes both.
TEST(KitFilterManagerTest, TheDriversChainEndsWithTheKitFilterThread) {
  // The input is declared outside the block so that it outlives the driver, whose filters read
  // from it.
  SDKQueueC input;
  {
    KitFilterChainDriver driver;
    // What the scan thread does with the events: set the start, await the done, close both.
    auto scanThreadsPart = [&driver] {
      // The handles are fetched anew on each call, because the ones of the batch before were
      // closed here. A failed ASSERT in this lambda leaves only the lambda and not the test.
      HANDLE start = driver.m_PageFlow.GetFilterStartEvent();
      HANDLE done = driver.m_PageFlow.GetFilterDoneEvent();
      ASSERT_NE(start, nullptr);
      ASSERT_NE(done, nullptr);
      SetEvent(start);
      // The wait is bounded to 10 seconds, so a filter thread that never reports done fails the
      // test instead of blocking it.
      EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
      CloseHandle(start);
      CloseHandle(done);
    };
    SDKQueueC* output = driver.StartFilterChain(&input);
    EXPECT_TRUE(driver.m_bMainFilterCreated);
    // The two are the driver's own CountingFilter and the main filter added behind it.
    EXPECT_EQ(driver.m_FilterManager.GetCount(), 2);
    ASSERT_NE(output, &input);
    EXPECT_EQ(driver.m_PageFlow.GetFilterOutput(), output);
    // 5000 % 0x1000 is 904, which keeps the data within one message and appears as D904 in the
    // output.
    for (SDKMsgC* m : std::initializer_list<SDKMsgC*>{new SDKMsgWindowStartC(1), new SDKMsgTagLongC(256, 8),
                                                      FrameworkData(5000 % 0x1000), new SDKMsgWindowDoneC,
                                                      new SDKMsgScanDoneC})
      input.PutBuffer(m);
    scanThreadsPart();
    driver.WaitFilterChain();
    // L259=1 was not put into the input: the chain adds it between the page's own tag and its
    // data.
    EXPECT_EQ(FrameworkDrain(*output), (std::vector<std::string>{"WS", "L256=8", "L259=1", "D904", "WD", "SD"}));
    // The next batch starts from an empty chain and makes its main filter again.
    SDKQueueC* next = driver.StartFilterChain(&input);
    EXPECT_NE(next, &input);
    EXPECT_TRUE(driver.m_bMainFilterCreated);
    input.PutBuffer(new SDKMsgScanDoneC);
    scanThreadsPart();
    driver.WaitFilterChain();  // a driver ends its batch before it goes
    EXPECT_EQ(FrameworkDrain(*next), std::vector<std::string>{"SD"});
  }
  // Checked after the block, when the driver and its filters are gone: by then the image
  // containers must all be released.
  EXPECT_EQ(km::runtime::LiveContainerCount(), 0u);
}

TEST(KitFilterManagerTest, TheRuntimesPageFiltersRunOnThreadsOfTheirOwn) {
  // Maps the C: path to a temporary directory, so it must exist before the save filter writes
  // there.
  km::test::ScopedRoot root;
  SDKQueueC input;
  CFilterManager manager;
  manager.SetInputQueue(&input);
  manager.AddFilter(new CSaveFileFilter("C:\\page.tif"));
  manager.AddFilter(new CZonmFilter);
  // Tags 256 to 258 are the TIFF width, length and bits per sample. 100 by 50 at 8 bits makes 5000
  // bytes, sent as 4000 + 1000; the second page has 51 rows and 5100 bytes. Size and data must be
  // changed together.
  for (int page = 0; page < 2; ++page) {
    for (SDKMsgC* m : std::initializer_list<SDKMsgC*>{new SDKMsgWindowStartC(1), new SDKMsgTagLongC(256, 100),
                                                      new SDKMsgTagLongC(257, 50 + page), new SDKMsgTagLongC(258, 8),
                                                      FrameworkData(4000), FrameworkData(1000 + 100 * page),
                                                      new SDKMsgWindowDoneC, new SDKMsgNextPageC})
      input.PutBuffer(m);
  }
  input.PutBuffer(new SDKMsgScanDoneC);
  manager.StartAll();
  manager.WaitAll();
  // The pages are built again from their container and not merely passed on, so the two data
  // messages come out as one and tag 258 moves ahead of 256 and 257.
  const std::vector<std::string> expected = {"WS", "L258=8", "L256=100", "L257=50", "D5000", "WD", "NP",
                                             "WS", "L258=8", "L256=100", "L257=51", "D5100", "WD", "NP", "SD"};
  EXPECT_EQ(FrameworkDrain(*manager.GetOutputQueue()), expected);
  EXPECT_TRUE(km::test::HostFileExists(root.Host("C:\\page.tif")));
  // The filters have to be removed before the count, so that a container still held by one of them
  // is not taken for a leak.
  manager.RemoveAll();
  EXPECT_EQ(km::runtime::LiveContainerCount(), 0u);
}

}  // namespace
