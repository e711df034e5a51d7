// Ending an instance while another host thread is inside a request on it: the end waits for the
// request (cancelling a page under way), a request sent once the end has begun is refused, an
// end sent from inside a request of the same thread is carried out when that request returns, so
// is one the request waits for, and requests racing with the end never reach a driver that is
// gone.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "support/TestDriver.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

using kittest::PageBytes;
using kittest::TestDriverC;
using namespace std::chrono_literals;

int32_t InstanceHostResult(int32_t code) { return static_cast<int32_t>(static_cast<uint32_t>(code) << 16); }

// Waits (at most 10 s) for a condition another thread makes true.
template <class Condition>
bool WaitUntil(Condition condition) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class InstanceEndTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    m_record = m_host.OpenRecord(0, 0);
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, reinterpret_cast<uintptr_t>(m_record.data())), 0);
    m_handle = m_record[2];
    m_driver = TestDriverC::Last();
    ASSERT_NE(m_driver, nullptr);
  }
  void TearDown() override {
    if (TestDriverC::Last() == m_driver) ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0);
  }
  int32_t Send(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) const { return ZonMain(m_handle, code, p1, p2); }
  bool DriverGone() const { return TestDriverC::Last() != m_driver; }

  km::testhost::TestHost m_host;
  std::array<uint32_t, 4> m_record{};
  uint32_t m_handle = 0;
  TestDriverC* m_driver = nullptr;
};

TEST_F(InstanceEndTest, AnEndDuringAPageCancelsItAndWaitsForIt) {
  m_driver->pages = {PageBytes(100, 1)};
  m_driver->holdScan = true;  // the page start waits for the scanner until cancelled
  std::atomic<bool> batchOverAtEnd{false};
  m_driver->onEnd = [&](TestDriverC& d) {
    batchOverAtEnd = d.ScanState.load() == ScanIdle && !d.m_PageFlow.ScanThreadRunning();
  };
  ASSERT_EQ(Send(ZON_DRV_SSTACK), 0);
  std::atomic<int32_t> pageAnswer{1};
  std::thread host([&] { pageAnswer = Send(ZON_DRV_SPAGE); });
  ASSERT_TRUE(WaitUntil([&] { return m_driver->scanWaiting.load(); }));

  EXPECT_EQ(Send(ZON_DRV_EDRIVER), 0);
  EXPECT_TRUE(DriverGone());
  host.join();
  EXPECT_EQ(pageAnswer.load(), InstanceHostResult(ZON_ERR_CANCEL));
  // The driver ended only once the page start had returned.
  EXPECT_TRUE(batchOverAtEnd.load());
  EXPECT_EQ(Send(ZON_DRV_GET_TYPE), ZON_ERR_PARAM);
  EXPECT_EQ(Send(ZON_DRV_EDRIVER), ZON_ERR_PARAM);
}

TEST_F(InstanceEndTest, ARequestSentWhileTheEndRunsIsRefused) {
  std::atomic<bool> ending{false};
  std::atomic<bool> refused{false};
  std::atomic<int32_t> answers[2] = {1, 1};
  m_driver->onEnd = [&](TestDriverC&) {
    ending = true;
    EXPECT_TRUE(WaitUntil([&] { return refused.load(); }));
  };
  std::thread host([&] {
    EXPECT_TRUE(WaitUntil([&] { return ending.load(); }));
    answers[0] = Send(ZON_DRV_SPAGE);
    answers[1] = Send(ZON_TAG_GET_LONG, kittest::kPageLengthTag, 0);
    refused = true;
  });
  EXPECT_EQ(Send(ZON_DRV_EDRIVER), 0);
  host.join();
  EXPECT_TRUE(DriverGone());
  for (const auto& answer : answers) EXPECT_EQ(answer.load(), ZON_ERR_PARAM);
}

TEST_F(InstanceEndTest, AnEndSentFromInsideARequestEndsTheInstanceWhenTheRequestReturns) {
  std::atomic<int32_t> endAnswer{1};
  std::atomic<bool> gone_inside{true};
  const uint32_t handle = m_handle;
  m_driver->tagRequest = [&](uint16_t, uintptr_t, uintptr_t) {
    endAnswer = ZonMain(handle, ZON_DRV_EDRIVER, 0, 0);
    gone_inside = DriverGone();
    // The instance still answers the thread that is inside it.
    EXPECT_EQ(ZonMain(handle, ZON_DRV_GET_TYPE, 0, 0), 0);
    return 7;
  };
  int32_t value = 0;
  EXPECT_EQ(Send(ZON_TAG_GET_LONG, kittest::kPageLengthTag, reinterpret_cast<uintptr_t>(&value)), 7);
  EXPECT_EQ(endAnswer.load(), 0);
  EXPECT_FALSE(gone_inside.load());
  EXPECT_TRUE(DriverGone());
  EXPECT_EQ(Send(ZON_DRV_GET_TYPE), ZON_ERR_PARAM);
}

TEST_F(InstanceEndTest, AnEndThatARunningRequestWaitsForIsLeftToThatRequest) {
  // The host's request waits for a worker of its own, which ends the instance.
  std::atomic<int32_t> endAnswer{1};
  bool answeredWhileWaiting = false;
  std::atomic<bool> goneWhileWaiting{false};
  std::thread worker;
  const uint32_t handle = m_handle;
  m_driver->tagRequest = [&](uint16_t, uintptr_t, uintptr_t) {
    worker = std::thread([&] { endAnswer = ZonMain(handle, ZON_DRV_EDRIVER, 0, 0); });
    answeredWhileWaiting = WaitUntil([&] { return endAnswer.load() != 1; });
    goneWhileWaiting = DriverGone();
    return 7;
  };
  int32_t value = 0;
  EXPECT_EQ(Send(ZON_TAG_GET_LONG, kittest::kPageLengthTag, reinterpret_cast<uintptr_t>(&value)), 7);
  worker.join();
  EXPECT_TRUE(answeredWhileWaiting) << "the end waited for the request that waited for it";
  EXPECT_EQ(endAnswer.load(), 0);
  EXPECT_FALSE(goneWhileWaiting.load());
  EXPECT_TRUE(DriverGone());
  EXPECT_EQ(Send(ZON_DRV_GET_TYPE), ZON_ERR_PARAM);
}

TEST_F(InstanceEndTest, RequestsRacingWithTheEndSeeTheInstanceOrARefusal) {
  // Each request stays a while inside the driver, so the end comes while one runs.
  m_driver->tagRequest = [](uint16_t, uintptr_t, uintptr_t) {
    std::this_thread::sleep_for(20ms);
    return 0;
  };
  std::atomic<bool> looping{false};
  std::atomic<int> answered{0};
  std::thread host([&] {
    for (;;) {
      int32_t value = 0;
      const int32_t answer = Send(ZON_TAG_GET_LONG, kittest::kPageLengthTag, reinterpret_cast<uintptr_t>(&value));
      if (answer == ZON_ERR_PARAM) return;  // the instance has gone
      ++answered;
      looping = true;
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return looping.load(); }));
  EXPECT_EQ(Send(ZON_DRV_EDRIVER), 0);
  host.join();
  EXPECT_TRUE(DriverGone());
  EXPECT_GT(answered.load(), 0);
}

}  // namespace
