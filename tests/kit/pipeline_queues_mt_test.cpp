// Queues between threads: order, waits with the yield callback and time-outs, the byte budget
// that pauses a producer, and the scan-ahead limit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/pipeline/SDKMaxByteQueueC.h"
#include "kit/pipeline/SDKQueueC.h"
#include "kit/pipeline/SDKScanQueueC.h"
#include "support/TraceCapture.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace std::chrono_literals;

std::unique_ptr<SDKMsgC> Take(SDKQueueC& q, int32_t timeout = 0) {
  return std::unique_ptr<SDKMsgC>(q.GetBuffer(timeout, nullptr, SDK_TRACE_SCAN_APP));
}

SDKMsgDataBaseC* Data(uint32_t size) {
  auto* msg = new SDKMsgDataC<0x1000>();
  msg->SetSize(size);
  return msg;
}

// True when `done` is still false after a while: the thread setting it is held.
bool StaysFalse(const std::atomic<bool>& done) {
  std::this_thread::sleep_for(150ms);
  return !done.load();
}

std::atomic<int> g_yieldCalls{0};
std::atomic<int32_t> g_yieldAnswer{0};
int32_t CountingYield() {
  ++g_yieldCalls;
  return g_yieldAnswer.load();
}

TEST(PipelineQueues, FirstInFirstOutAcrossThreads) {
  SDKQueueC q;
  EXPECT_TRUE(q.IsEmpty());
  std::thread producer([&] {
    for (int32_t i = 0; i < 200; ++i) q.PutBuffer(new SDKMsgTagLongC(0x101, i));
  });
  for (int32_t i = 0; i < 200; ++i) {
    auto msg = Take(q);
    ASSERT_EQ(msg->GetType(), SDK_MSG_TAG_LONG);
    EXPECT_EQ(static_cast<SDKMsgTagLongC*>(msg.get())->GetValue(), i);
  }
  producer.join();
  EXPECT_TRUE(q.IsEmpty());
}

// Several producers into one consumer: each producer's messages arrive in its order, and a message
// put while the consumer waits on the empty queue wakes it (a lost wake-up shows as a wait of a
// whole 100 ms step). Each producer puts its next message once the last one is taken.
TEST(PipelineQueues, SeveralProducersWakeTheConsumerAndKeepTheirOrder) {
  constexpr int32_t kProducers = 3;
  constexpr int32_t kEach = 40;
  SDKQueueC q;
  std::atomic<int32_t> taken[kProducers] = {};
  std::vector<std::thread> producers;
  for (int32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int32_t i = 0; i < kEach; ++i) {
        std::this_thread::sleep_for(1ms);  // the consumer waits on the empty queue meanwhile
        q.PutBuffer(new SDKMsgTagLongC(0x101, p * kEach + i));
        while (taken[p].load() <= i) std::this_thread::yield();
      }
    });
  }
  int slowTakes = 0;
  for (int32_t n = 0; n < kProducers * kEach; ++n) {
    auto start = std::chrono::steady_clock::now();
    auto msg = Take(q);
    if (std::chrono::steady_clock::now() - start >= 95ms) ++slowTakes;
    ASSERT_EQ(msg->GetType(), SDK_MSG_TAG_LONG);
    int32_t value = static_cast<SDKMsgTagLongC*>(msg.get())->GetValue();
    int32_t p = value / kEach;
    EXPECT_EQ(value % kEach, taken[p].load());
    ++taken[p];
  }
  for (auto& t : producers) t.join();
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_LT(slowTakes, 3);
}

TEST(PipelineQueues, NegativeYieldIsThrownBeforeTheQueueIsRead) {
  SDKQueueC q;
  q.PutBuffer(new SDKMsgScanDoneC);
  g_yieldCalls = 0;
  g_yieldAnswer = ZON_ERR_CANCEL;
  int32_t code = 0;
  try {
    q.GetBuffer(0, CountingYield, SDK_TRACE_SCAN_APP);
  } catch (int32_t c) {
    code = c;
  }
  EXPECT_EQ(code, ZON_ERR_CANCEL);
  EXPECT_FALSE(q.IsEmpty());
  g_yieldAnswer = 0;
  EXPECT_EQ(Take(q)->GetType(), SDK_MSG_SCAN_DONE);
}

TEST(PipelineQueues, WaitCallsTheYieldWhileEmptyAndTimesOut) {
  SDKQueueC q;
  g_yieldCalls = 0;
  g_yieldAnswer = 0;
  EXPECT_EQ(q.GetBuffer(250, CountingYield, SDK_TRACE_SCAN_APP), nullptr);
  EXPECT_GE(g_yieldCalls.load(), 2);

  // Without a time limit the wait lasts until a message comes.
  std::thread late([&] {
    std::this_thread::sleep_for(150ms);
    q.PutBuffer(new SDKMsgNextPageC);
  });
  auto msg = std::unique_ptr<SDKMsgC>(q.GetBuffer(0, CountingYield, SDK_TRACE_SCAN_APP));
  late.join();
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->GetType(), SDK_MSG_NEXTPAGE);
}

class PipelineQueuesTrace : public km::test::TempRootTest {};

// The queue is named in the trace by the low 32 bits of its address, as every address there is.
TEST_F(PipelineQueuesTrace, YieldAndTimeOutLinesNameTheQueue) {
  kittest::TraceCaptureC trace;
  SDKQueueC q;
  char name[32];
  std::snprintf(name, sizeof name, "SDKQueueC(0x%x)::", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&q)));
  g_yieldAnswer = ZON_ERR_CANCEL;
  EXPECT_THROW(q.GetBuffer(0, CountingYield, SDK_TRACE_SCAN_APP), int32_t);
  g_yieldAnswer = 0;
  EXPECT_EQ(q.GetBuffer(1, nullptr, SDK_TRACE_SCAN_APP), nullptr);
  size_t found = 0;
  for (const std::string& line : trace.Take()) {
    if (line == std::string(name) + "GetBuffer got -4526 from lpfnYield; throwing" ||
        line == std::string(name) + "GetBuffer timed out; returning NULL")
      ++found;
  }
  EXPECT_EQ(found, 2u);
}

TEST(PipelineQueues, LeftoverMessagesGoWithTheQueue) {
  auto q = std::make_unique<SDKMaxByteQueueC>();
  q->SetMaxBytes(0xFFFFFFFFu);
  q->PutBuffer(Data(10));
  q->PutBuffer(new SDKMsgTagAsciiC(1, "left over"));
  q.reset();  // the leak check of the sanitizer build sees no loss
}

TEST(PipelineQueues, ByteBudgetHoldsTheProducerUntilTaken) {
  struct Case {
    const char* name;
    DWORD limit;
    uint32_t sizes[3];
    int heldAfter;  // index of the put that pauses, -1 none
  } cases[] = {
      {"limit 0 pauses at once", 0, {1, 1, 1}, 0},
      {"tiny limit crossed by the second block", 100, {60, 60, 10}, 1},
      {"block larger than the whole budget", 10, {500, 1, 1}, 0},
      {"unlimited", 0xFFFFFFFFu, {4096, 4096, 4096}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDKMaxByteQueueC q;
    q.SetMaxBytes(c.limit);
    std::atomic<int> puts{0};
    std::atomic<bool> done{false};
    std::thread producer([&] {
      for (uint32_t size : c.sizes) {
        q.PutBuffer(Data(size));
        ++puts;
      }
      done = true;
    });
    if (c.heldAfter < 0) {
      producer.join();
      EXPECT_EQ(puts.load(), 3);
      EXPECT_EQ(q.GetBytesHeld(), 3u * 4096u);
    } else {
      // The put that crosses the limit has counted its bytes before it pauses.
      for (int i = 0; i < 1000 && q.GetBytesHeld() <= c.limit; ++i) std::this_thread::sleep_for(5ms);
      EXPECT_TRUE(StaysFalse(done));
      EXPECT_EQ(puts.load(), c.heldAfter);
      uint32_t expectSize = c.sizes[0];
      auto first = Take(q);
      ASSERT_EQ(first->GetType(), SDK_MSG_DATA);
      EXPECT_EQ(static_cast<SDKMsgDataBaseC*>(first.get())->GetSize(), expectSize);
      for (int taken = 1; taken < 3; ++taken) Take(q);
      producer.join();
      EXPECT_EQ(puts.load(), 3);
    }
    while (!q.IsEmpty()) Take(q);
    EXPECT_EQ(q.GetBytesHeld(), 0u);
  }
}

TEST(PipelineQueues, OnlyDataCountsAgainstTheBudget) {
  SDKMaxByteQueueC q;  // limit 0
  q.PutBuffer(new SDKMsgWindowStartC(1));
  q.PutBuffer(new SDKMsgTagLongC(0x101, 1));
  q.PutBuffer(Data(0));
  EXPECT_EQ(q.GetBytesHeld(), 0u);
  while (!q.IsEmpty()) Take(q);
}

TEST(PipelineQueues, ScanAheadLimitHoldsTheNthWindowDone) {
  SDKScanQueueC q;
  q.SetMaxBytes(0xFFFFFFFFu);
  q.SetMaxPagesAhead(3);
  std::atomic<int> windowsDone{0};
  std::atomic<bool> done{false};
  std::thread scanner([&] {
    for (int w = 0; w < 4; ++w) {
      q.PutBuffer(new SDKMsgWindowStartC(1));
      q.PutBuffer(new SDKMsgWindowDoneC);
      ++windowsDone;
    }
    done = true;
  });
  auto aheadReaches = [&](int32_t n) {
    for (int i = 0; i < 1000 && q.GetPagesScannedAhead() != n; ++i) std::this_thread::sleep_for(5ms);
  };
  aheadReaches(3);
  EXPECT_TRUE(StaysFalse(done));
  EXPECT_EQ(windowsDone.load(), 2);  // the third window done waits
  EXPECT_EQ(q.GetPagesScannedAhead(), 3);

  q.FinishedWindow();  // the host finished one window
  aheadReaches(3);     // the fourth window started
  EXPECT_TRUE(StaysFalse(done));
  EXPECT_EQ(windowsDone.load(), 3);
  q.FinishedWindow();
  scanner.join();
  EXPECT_EQ(windowsDone.load(), 4);
  EXPECT_EQ(q.GetPagesScannedAhead(), 2);
  q.ClearPagesScannedAhead();
  EXPECT_EQ(q.GetPagesScannedAhead(), 0);
}

TEST(PipelineQueues, ScanQueueNotesTheEndOfTheBatch) {
  SDKScanQueueC q;
  q.SetMaxBytes(0xFFFFFFFFu);
  q.PutBuffer(new SDKMsgErrorC(ZON_ERR_BATCHSEP));
  EXPECT_FALSE(q.EndQueued());
  q.PutBuffer(new SDKMsgErrorC(ZON_ERR_NOPAGE, true));
  EXPECT_TRUE(q.EndQueued());
  q.ResetEndQueued();
  q.PutBuffer(new SDKMsgScanDoneC);
  EXPECT_TRUE(q.EndQueued());
}

}  // namespace
