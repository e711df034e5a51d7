// The additional filter thread between the scan queue and the host: the kit's pass-through body
// hands every page on unchanged and ends with the batch, a message out of order ends the batch
// with an error, and a body that ends without passing the batch's end on does not leave the
// host's page request waiting. The post filter thread, when a driver turns it on, is a second
// pass-through behind the others.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "pipeline_fakes.h"

namespace {

using namespace pipetest;
using namespace std::chrono_literals;

// How the additional filter thread's body behaves.
enum class Body { PassThrough, ReturnsAtOnce, ReturnsAfterFirstMessage };

class FilterSteps : public TestScanSteps {
 public:
  using TestScanSteps::TestScanSteps;
  SDKPageFlowC* flow = nullptr;
  Body body = Body::PassThrough;

  void PostFilterPages() override {
    SDKPageFlowC::PassThroughFilter(flow->GetPostFilterInput(), flow->GetPostFilterOutput(), "Post thread");
  }
  void CustomFilterPages() override {
    switch (body) {
      case Body::PassThrough:
        SDKPageFlowC::PassThroughFilter(flow->GetCustomFilterInput(), flow->GetCustomFilterOutput(), "Extra thread");
        return;
      case Body::ReturnsAtOnce:
        return;
      case Body::ReturnsAfterFirstMessage:
        // Takes the window start and goes, the batch's end still to come.
        delete flow->GetCustomFilterInput()->GetBuffer(0, nullptr, 0);
        return;
    }
  }
};

struct FilterRig {
  kittest::TestDriverC driver;
  km::testhost::ChainElement next;
  FilterSteps steps{driver};
  SDKPageFlowC flow{driver, steps};

  explicit FilterRig(bool bPostFilter = false) {
    flow.SetUsePostFilterThread(bPostFilter);
    steps.Attach(flow);
    steps.flow = &flow;
    auto record = next.Record();
    driver.m_Next[0] = SDKNextElement{record[0], record[1], record[2], record[3]};
    flow.SetUseAdditionalFilterThread(true);
  }
  ~FilterRig() {
    if (driver.ScanState.load() != ScanIdle) flow.ScanAheadClearInternal();
  }

  std::vector<uint8_t> ReadPage(uint16_t chunk) {
    flow.StartPage(1);
    flow.Forward();
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
      int32_t n = 0;
      try {
        n = flow.PutData(buffer.data(), chunk);
      } catch (int32_t code) {
        if (code == ZON_ERR_ENDZONE) return out;
        throw;
      }
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
  }
};

// The host's page request on a thread of the test's own, so a request that never returns fails
// the test instead of hanging it: the code it ended with.
int32_t StartPageWithin(FilterRig& rig, std::chrono::seconds bound) {
  auto request = std::async(std::launch::async, [&rig] {
    try {
      rig.flow.StartPage(1);
    } catch (int32_t code) {
      return code;
    }
    return 0;
  });
  if (request.wait_for(bound) != std::future_status::ready) {
    // Let the request go so the test can end: the batch is cancelled and its queue fed an end.
    rig.driver.m_bScanCancel.store(true);
    rig.flow.CustomFilterQueue().PutBuffer(new SDKMsgScanDoneC);
    request.wait();
    ADD_FAILURE() << "the page request did not return";
    return 1;
  }
  return request.get();
}

TEST(AdditionalFilterThread, PassThroughHandsEveryPageOn) {
  FilterRig rig;
  rig.steps.pages = {Pattern(2500, 1), Pattern(10, 2)};
  rig.steps.extras = true;  // endorser and barcode notices travel with the pages
  EXPECT_EQ(rig.ReadPage(1000), rig.steps.pages[0]);
  EXPECT_EQ(rig.ReadPage(4096), rig.steps.pages[1]);
  // The batch's end passes through too: the next request starts a new batch.
  rig.steps.pages = {Pattern(300, 3)};
  EXPECT_EQ(rig.ReadPage(100), rig.steps.pages[0]);
  EXPECT_GE(rig.steps.batches.load(), 2);
}

TEST(AdditionalFilterThread, BatchErrorsAndEndsReachTheHost) {
  struct Case {
    const char* name;
    End end;
    Fail fail;
    int32_t expected;
  } cases[] = {
      {"no page", End::NoPage, Fail::None, ZON_ERR_NOPAGE},
      {"failure before the first page", End::ScanDone, Fail::BatchStart, ZON_ERR_PAPERJAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterRig rig;
    rig.steps.emptyFirstBatch = c.end == End::NoPage;
    rig.steps.firstEnd = c.end;
    rig.steps.fail = c.fail;
    rig.steps.failCode = ZON_ERR_PAPERJAM;
    EXPECT_EQ(StartPageWithin(rig, 30s), c.expected);
    EXPECT_EQ(rig.driver.ScanState.load(), ScanIdle);
    EXPECT_FALSE(rig.flow.ScanThreadRunning());
  }
}

TEST(AdditionalFilterThread, ABodyThatEndsEarlyDoesNotLeaveTheRequestWaiting) {
  for (Body body : {Body::ReturnsAtOnce, Body::ReturnsAfterFirstMessage}) {
    SCOPED_TRACE(static_cast<int>(body));
    FilterRig rig;
    rig.steps.pages = {Pattern(2000, 5), Pattern(2000, 6)};
    rig.steps.body = body;
    EXPECT_EQ(StartPageWithin(rig, 30s), ZON_ERR_SOFTWARE);
    // The batch is over, its threads joined: the instance can go on or end.
    EXPECT_EQ(rig.driver.ScanState.load(), ScanIdle);
    EXPECT_FALSE(rig.flow.ScanThreadRunning());
    EXPECT_EQ(rig.driver.lockCount, 0);
  }
}

TEST(PostFilterThread, ASecondPassThroughHandsEveryPageOn) {
  FilterRig rig(true);
  rig.steps.pages = {Pattern(2500, 7), Pattern(10, 8)};
  rig.steps.extras = true;
  EXPECT_EQ(rig.ReadPage(1000), rig.steps.pages[0]);
  EXPECT_EQ(rig.ReadPage(4096), rig.steps.pages[1]);
  EXPECT_EQ(rig.flow.GetAppQueue(), rig.flow.GetPostFilterOutput()) << "the host reads the post thread's queue";
  EXPECT_EQ(rig.flow.GetPostFilterInput(), rig.flow.GetCustomFilterOutput());
}

// The kit's own body of the post filter thread: every message of a page on, in order, up to the
// batch's end; a message out of order ends it with ZON_ERR_SOFTWARE.
TEST(PostFilterThread, TheKitsBodyPassesThePageThrough) {
  kittest::TestDriverC driver;
  SDKQueueC input, output;
  driver.m_PageFlow.SetPostFilterQueues(&input, &output);
  input.PutBuffer(new SDKMsgWindowStartC(1));
  input.PutBuffer(new SDKMsgTagLongC(0x100, 64));
  auto* data = new SDKMsgDataC<0x1000>;
  data->SetSize(100);
  input.PutBuffer(data);
  input.PutBuffer(new SDKMsgWindowDoneC);
  input.PutBuffer(new SDKMsgNextPageC);
  input.PutBuffer(new SDKMsgScanDoneC);
  driver.PostFilterPages();
  std::vector<int32_t> types;
  while (!output.IsEmpty()) {
    std::unique_ptr<SDKMsgC> msg(output.GetBuffer(0, nullptr, 0));
    types.push_back(msg->GetType());
  }
  EXPECT_EQ(types, (std::vector<int32_t>{SDK_MSG_WINDOW_START, SDK_MSG_TAG_LONG, SDK_MSG_DATA, SDK_MSG_WINDOW_DONE,
                                         SDK_MSG_NEXTPAGE, SDK_MSG_SCAN_DONE}));

  auto* early = new SDKMsgDataC<0x1000>;
  input.PutBuffer(early);
  int32_t code = 0;
  try {
    driver.PostFilterPages();
  } catch (int32_t thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, ZON_ERR_SOFTWARE);
  driver.m_PageFlow.SetPostFilterQueues(nullptr, nullptr);
}

}  // namespace
