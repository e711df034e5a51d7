// Pages taken through ZonMain as a host takes them: start stack, start page, forward, data until
// ZON_ERR_ENDZONE, end page, end stack, with the test driver's batch loop on the real scan
// thread. Errors of the scan thread arrive as the host's results; cancelling ends the batch.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "support/TestDriver.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

using kittest::PageBytes;
using kittest::TestDriverC;

template <class T>
uintptr_t Addr(T* p) {
  return reinterpret_cast<uintptr_t>(p);
}
// Puts the code in the upper 16 bits and the tag in the lower ones. Code -3 with tag 0x34 gives
// 0xFFFD0034, still negative as a signed value. The shift is done unsigned because the code can be
// negative.
int32_t HostResult(int32_t code, uint16_t tag = 0) {
  return static_cast<int32_t>((static_cast<uint32_t>(code) << 16) | tag);
}

// Opens the driver, links a next element behind it and records the data bytes that element
// receives. A test fills the test driver's pages, sends the stack and page messages, and compares
// what the host reads with the pages and with m_passedOn. BatchEnded then tells whether the scan
// thread and the device lock were given back.
class PagesThroughZonMainTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    m_record = m_host.OpenRecord(0, 0);
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, Addr(m_record.data())), 0);
    // The open puts the instance handle into the third field of the host's record. Send needs it
    // for each later message.
    m_handle = m_record[2];
    m_nextRecord = m_next.Record();
    ASSERT_EQ(Send(ZON_DRV_SETNEXT, Addr(m_nextRecord.data())), 0);
    // The next element keeps the bytes each data message hands it.
    m_next.AnswerWith(ZON_DRV_DATA, [this](const km::testhost::ChainMessage& m) {
      auto* bytes = reinterpret_cast<const uint8_t*>(m.param2);
      std::lock_guard<std::mutex> g(m_lock);
      // The low 16 bits of the first parameter are the number of bytes. Data of successive pages
      // is added up in one vector, so a test compares it with the pages joined together.
      m_passedOn.insert(m_passedOn.end(), bytes, bytes + (m.param1 & 0xFFFF));
      return 0;
    });
  }
  void TearDown() override {
    // A test that closes the driver itself sets the handle to 0, so that the driver is not closed
    // a second time here.
    if (m_handle) {
      EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    }
  }
  int32_t Send(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { return ZonMain(m_handle, code, p1, p2); }
  TestDriverC& Driver() { return *TestDriverC::Last(); }

  // Data messages of `chunk` bytes until the page ends; the first failure other than the end of
  // the page is kept in *failure.
  std::vector<uint8_t> ReadData(uint16_t chunk, int32_t* failure = nullptr) {
    std::vector<uint8_t> page;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
      int32_t n = Send(ZON_DRV_DATA, chunk, Addr(buffer.data()));
      // The whole result is compared, error tag included, so this relies on the tag being 0. The
      // end of the page is not a failure and leaves *failure as it was.
      if (n == HostResult(ZON_ERR_ENDZONE)) return page;
      if (n < 0) {
        if (failure) *failure = n;
        return page;
      }
      EXPECT_LE(n, chunk);
      // A message may bring fewer bytes than asked for, so just the first n bytes of the buffer
      // belong to the page.
      page.insert(page.end(), buffer.begin(), buffer.begin() + n);
    }
  }
  std::vector<uint8_t> ReadPage(uint16_t chunk, int32_t* failure = nullptr) {
    EXPECT_EQ(Send(ZON_DRV_SPAGE), 0);
    EXPECT_EQ(Send(ZON_DRV_FORWARD), 0);
    return ReadData(chunk, failure);
  }
  // The batch is over when three things hold together: the state is idle, the scan thread no
  // longer runs and the device lock count is back to 0. An idle state alone could still hide a
  // running thread or a held lock.
  bool BatchEnded() {
    return Driver().ScanState.load() == ScanIdle && !Driver().m_PageFlow.ScanThreadRunning() &&
           Driver().lockCount.load() == 0;
  }

  km::testhost::TestHost m_host;
  km::testhost::ChainElement m_next;
  std::array<uint32_t, 4> m_record{};
  std::array<uint32_t, 4> m_nextRecord{};
  uint32_t m_handle = 0;
  std::mutex m_lock;
  std::vector<uint8_t> m_passedOn;
};

TEST_F(PagesThroughZonMainTest, ABatchOfTwoPagesArrivesWithExactBytes) {
  const std::vector<uint8_t> first = PageBytes(2500, 1);
  const std::vector<uint8_t> second = PageBytes(1200, 9);
  Driver().pages = {first, second};
  // Pages of 2500 and 1200 bytes do not divide evenly into blocks of 1000, nor into the 700 and
  // 4096 bytes the host asks for. The ends of blocks, messages and pages fall at different places,
  // and the bytes have to match all the same.
  Driver().blockSize = 1000;

  EXPECT_EQ(Send(ZON_DRV_SSTACK), 0);
  EXPECT_EQ(ReadPage(700), first);
  EXPECT_EQ(Send(ZON_DRV_EPAGE), 0);
  EXPECT_EQ(ReadPage(4096), second);
  EXPECT_EQ(Send(ZON_DRV_EPAGE), 0);
  EXPECT_EQ(Send(ZON_DRV_ESTACK), 0);

  EXPECT_TRUE(BatchEnded());
  EXPECT_EQ(Driver().batches.load(), 1);
  std::vector<uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(m_passedOn, both);

  // Each page's tag went down the chain before its forward, which keeps its full code.
  std::vector<std::pair<uint32_t, uintptr_t>> seen;
  for (const auto& m : m_next.Messages()) {
    if (m.code == ZON_TAG_SET_LONG) seen.emplace_back(m.code, m.param2);
    if (m.code == ZON_DRV_FORWARD) seen.emplace_back(m.code, 0);
  }
  // The value of each tag message is the length of its page, which ties the tag to the right
  // forward.
  std::vector<std::pair<uint32_t, uintptr_t>> expected = {
      {ZON_TAG_SET_LONG, 2500}, {ZON_DRV_FORWARD, 0}, {ZON_TAG_SET_LONG, 1200}, {ZON_DRV_FORWARD, 0}};
  EXPECT_EQ(seen, expected);
}

TEST_F(PagesThroughZonMainTest, ScanThreadErrorsArriveAsTheHostsResult) {
  struct Case {
    const char* what;
    int32_t batchError;
    size_t errorPage;  // pages before it are whole
  };
  // A batch error comes before any page, so its errorPage is not used. In the other two cases the
  // page with that index fails, after the pages before it have been read in full.
  const Case cases[] = {{"before the first page", ZON_ERR_PAPERJAM, 0},
                        {"after the first page's tags", 0, 0},
                        {"after the second page's tags", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDriverC& d = Driver();
    d.pages = {PageBytes(1500, 3), PageBytes(800, 4)};
    d.batchError = c.batchError;
    // Just one of the two errors is set, so that each case shows where its own error arrives.
    d.scanError = c.batchError ? 0 : ZON_ERR_PAPERJAM;
    d.scanErrorPage = c.errorPage;

    EXPECT_EQ(Send(ZON_DRV_SSTACK), 0);
    if (c.batchError) {
      EXPECT_EQ(Send(ZON_DRV_SPAGE), HostResult(ZON_ERR_PAPERJAM));
    } else {
      // With errorPage 1 the first page is read and ended normally and the second start page
      // fails. With 0 the loop does not run and the first start page fails.
      for (size_t p = 0; p < c.errorPage; ++p) {
        EXPECT_EQ(ReadPage(1000), d.pages[p]);
        EXPECT_EQ(Send(ZON_DRV_EPAGE), 0);
      }
      // The error came before the page's data, so it takes the page's place.
      EXPECT_EQ(Send(ZON_DRV_SPAGE), HostResult(ZON_ERR_PAPERJAM));
    }
    EXPECT_EQ(Send(ZON_DRV_ESTACK), 0);
    EXPECT_TRUE(BatchEnded());
  }
  // The cases share one driver, so the count shows that a failed batch does not stop the next one
  // from starting.
  EXPECT_EQ(Driver().batches.load(), 3);
}

TEST_F(PagesThroughZonMainTest, TheHostsYieldCancelsAWaitingStartPage) {
  TestDriverC& d = Driver();
  d.pages = {PageBytes(100, 1)};
  // The scan is held back, so the start page finds no page and has to wait. During that wait the
  // host's yield function is asked and can cancel.
  d.holdScan = true;
  d.m_PageFlow.SetYieldHandle(m_host.YieldFunction());
  m_host.YieldAnswer(3, ZON_ERR_CANCEL);

  EXPECT_EQ(Send(ZON_DRV_SSTACK), 0);
  EXPECT_EQ(Send(ZON_DRV_SPAGE), HostResult(ZON_ERR_CANCEL));
  // The batch is already over before the end stack is sent, so the cancelled start page itself
  // ended it. The end stack that follows still answers 0.
  EXPECT_TRUE(BatchEnded());
  EXPECT_EQ(Send(ZON_DRV_ESTACK), 0);
}

TEST_F(PagesThroughZonMainTest, EndingEarlyCancelsTheBatch) {
  struct Case {
    const char* what;
    uint16_t code;
  };
  for (const Case& c : {Case{"end stack", ZON_DRV_ESTACK}, Case{"scan-ahead clear", ZON_DRV_SCANAHEADCLEAR}}) {
    SCOPED_TRACE(c.what);
    TestDriverC& d = Driver();
    // Just 500 of 60000 bytes are read, so the batch still has pages to deliver when the message
    // arrives.
    d.pages = {PageBytes(20000, 5), PageBytes(20000, 6), PageBytes(20000, 7)};
    EXPECT_EQ(Send(ZON_DRV_SSTACK), 0);
    EXPECT_EQ(Send(ZON_DRV_SPAGE), 0);
    EXPECT_EQ(Send(ZON_DRV_FORWARD), 0);
    std::vector<uint8_t> buffer(500);
    EXPECT_EQ(Send(ZON_DRV_DATA, 500, Addr(buffer.data())), 500);
    // Failures are negative, and the exact answer of a success is left open.
    EXPECT_GE(Send(c.code), 0);
    EXPECT_TRUE(BatchEnded());
  }
  // A new batch starts cleanly afterwards.
  Driver().pages = {PageBytes(300, 8)};
  // No start stack is sent here: the start page starts the batch by itself.
  EXPECT_EQ(ReadPage(1000), PageBytes(300, 8));
  EXPECT_EQ(Send(ZON_DRV_ESTACK), 0);
  EXPECT_TRUE(BatchEnded());
}

TEST_F(PagesThroughZonMainTest, ClosingDuringABatchEndsItFirst) {
  TestDriverC& d = Driver();
  d.pages = {PageBytes(30000, 1), PageBytes(30000, 2)};
  d.blockSize = 0x1000;
  EXPECT_EQ(Send(ZON_DRV_SPAGE), 0);
  EXPECT_EQ(Send(ZON_DRV_FORWARD), 0);
  std::vector<uint8_t> buffer(100);
  EXPECT_EQ(Send(ZON_DRV_DATA, 100, Addr(buffer.data())), 100);
  EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
  // The close was checked on the line above, so TearDown must not send another one.
  m_handle = 0;
  EXPECT_EQ(TestDriverC::Last(), nullptr);
}

}  // namespace
