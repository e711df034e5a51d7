// The kit's batch and page loop seen through ZonMain, as a host sees it: pages with their exact
// bytes, the Window tag after each side, page counts of simplex, duplex and unlimited batches,
// and a cancel, with the loop on the real scan thread and the pages through the scan queue.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/threads.h"
#include "support/HostParams.h"
#include "support/TestDriver.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

using kittest::PageBytes;
using kittest::TestDriverC;

// A long tag with a copy of its own for the scan thread, taken when a batch sets up, as the
// kit's tags keep one: the host applying a page's tags does not change what the loop reads.
class SharedLongTag : public SDKTagBaseC {
 public:
  SharedLongTag(SDKDriverBaseC& driver, uint16_t id, const char* name, int32_t v)
      : value(v), m_driver(driver), m_id(id), m_name(name) {
    RegisterWithDriver(driver);
  }
  int32_t GetTagID() override { return m_id; }
  const char* GetName() override { return m_name; }
  int32_t GetType() override { return 4; }
  void CreateVersions() override { m_scanValue.store(value.load()); }
  int32_t GetLong(int32_t) override { return OnScanThread() ? m_scanValue.load() : value.load(); }
  void SetLong(int32_t, int32_t v) override { (OnScanThread() ? m_scanValue : value).store(v); }
  std::atomic<int32_t> value;  // the host's

 private:
  bool OnScanThread() const { return m_driver.m_dwOwnerThreadId.load() == GetCurrentThreadId(); }
  SDKDriverBaseC& m_driver;
  std::atomic<int32_t> m_scanValue{0};
  uint16_t m_id;
  const char* m_name;
};

class KitLoopThroughZonMainTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    m_record = m_host.OpenRecord(0, 0);
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, kittest::Addr(m_record.data())), 0);
    m_handle = m_record[2];
    m_nextRecord = m_next.Record();
    ASSERT_EQ(Send(ZON_DRV_SETNEXT, kittest::Addr(m_nextRecord.data())), 0);
    TestDriverC& d = Driver();
    d.kitLoop = true;
    d.blockSize = 700;
    m_tags.push_back(std::make_unique<SharedLongTag>(d, 0x514, "ScanType", 3));
    m_tags.push_back(std::make_unique<SharedLongTag>(d, TAG_FEEDER, "Feeder", 1));
    m_tags.push_back(std::make_unique<SharedLongTag>(d, TAG_WINDOW, "Window", 0));
    m_tags.push_back(std::make_unique<SharedLongTag>(d, TAG_SCANAHEAD, "ScanAhead", 1));
    m_tags.push_back(std::make_unique<SharedLongTag>(d, TAG_SCANAHEADMAXPAGES, "ScanAheadMaxPages", 1));
    d.m_bSeveralWindows = true;
    d.FixUpTagIDs();
  }
  void TearDown() override {
    if (m_handle) {
      EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    }
  }
  int32_t Send(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { return ZonMain(m_handle, code, p1, p2); }
  TestDriverC& Driver() { return *TestDriverC::Last(); }
  SharedLongTag& Tag(size_t i) { return *m_tags[i]; }

  // One page through start page, forward and data; the start page's answer in *start.
  std::vector<uint8_t> ReadPage(int32_t* start) {
    std::vector<uint8_t> page;
    *start = Send(ZON_DRV_SPAGE);
    if (*start != 0) return page;
    EXPECT_EQ(Send(ZON_DRV_FORWARD), 0);
    std::vector<uint8_t> buffer(1000);
    for (;;) {
      const int32_t n = Send(ZON_DRV_DATA, buffer.size(), kittest::Addr(buffer.data()));
      if (n == kittest::HostResult(ZON_ERR_ENDZONE, 0)) break;
      EXPECT_GE(n, 0);
      if (n < 0) break;
      page.insert(page.end(), buffer.begin(), buffer.begin() + n);
    }
    EXPECT_EQ(Send(ZON_DRV_EPAGE), 0);
    return page;
  }
  // Pages until a start page fails; that answer in *end.
  std::vector<std::vector<uint8_t>> ReadBatch(int32_t* end, size_t most = 100) {
    std::vector<std::vector<uint8_t>> pages;
    EXPECT_EQ(Send(ZON_DRV_SSTACK), 0);
    for (size_t i = 0; i <= most; ++i) {
      std::vector<uint8_t> page = ReadPage(end);
      if (*end != 0) break;
      pages.push_back(std::move(page));
    }
    EXPECT_EQ(Send(ZON_DRV_ESTACK), 0);
    return pages;
  }
  // The Window values the host's chain was given.
  std::vector<int32_t> WindowsPassedOn() {
    std::vector<int32_t> out;
    for (const auto& m : m_next.Messages())
      if (m.code == ZON_TAG_SET_LONG && (m.param1 & 0xFFFF) == TAG_WINDOW) out.push_back(static_cast<int32_t>(m.param2));
    return out;
  }

  km::testhost::TestHost m_host;
  km::testhost::ChainElement m_next;
  std::array<uint32_t, 4> m_record{};
  std::array<uint32_t, 4> m_nextRecord{};
  uint32_t m_handle = 0;
  std::vector<std::unique_ptr<SharedLongTag>> m_tags;
};

TEST_F(KitLoopThroughZonMainTest, PageCountsAndWindowsOfABatch) {
  // A start page after a batch that ended with its page count starts the next batch.
  struct Case {
    const char* name;
    int32_t scanType;
    int32_t maxPages;  // 0: no limit
    size_t feederPages;
    int batches;
    std::vector<int32_t> windows;  // one per side
  } cases[] = {
      {"simplex, two a batch", 3, 2, 3, 2, {0, 0, 0}},
      {"duplex, three sides make two sheets", 4, 3, 4, 2, {-1, 0, -1, 0}},
      {"no limit: until the feeder is empty", 3, 0, 3, 1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDriverC& d = Driver();
    d.pages.clear();
    for (size_t i = 0; i < c.feederPages; ++i) d.pages.push_back(PageBytes(1500 + i, static_cast<uint8_t>(i * 17)));
    d.nextPage = 0;
    d.batches = 0;
    Tag(0).value = c.scanType;
    Tag(4).value = c.maxPages;
    m_next.Clear();
    int32_t end = 0;
    const auto pages = ReadBatch(&end);
    ASSERT_EQ(pages.size(), c.feederPages);
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], d.pages[i]) << "side " << i;
    EXPECT_EQ(end, kittest::HostResult(ZON_ERR_NOPAGE, 0));  // the feeder is empty
    EXPECT_EQ(d.batches.load(), c.batches);
    EXPECT_EQ(WindowsPassedOn(), c.windows);
    EXPECT_EQ(d.StepCount(TestDriverC::Step::BatchFinish), c.batches);
    d.stepLog.clear();
  }
}

TEST_F(KitLoopThroughZonMainTest, ACancelEndsTheBatchWithCancel) {
  TestDriverC& d = Driver();
  for (size_t i = 0; i < 8; ++i) d.pages.push_back(PageBytes(900, static_cast<uint8_t>(i)));
  Tag(4).value = 0;  // no limit
  EXPECT_EQ(Send(ZON_DRV_SSTACK), 0);
  int32_t start = 0;
  EXPECT_EQ(ReadPage(&start), d.pages[0]);
  d.SetScanCancel();
  size_t more = 0;
  while (start == 0 && more < 10) {
    ReadPage(&start);
    if (start == 0) ++more;
  }
  EXPECT_EQ(start, kittest::HostResult(ZON_ERR_CANCEL, 0));
  EXPECT_LT(more, 7u);  // the sheets scanned ahead, not the whole feeder
  EXPECT_EQ(Send(ZON_DRV_ESTACK), 0);
  EXPECT_EQ(d.StepCount(TestDriverC::Step::BatchFinish), 1);
}

}  // namespace
