// The kit filter thread seen through ZonMain with image processing on (and no image-processing
// components): the pages go through an image container and the runtime's reader and reach the
// host with the tags and bytes they had; a batch separator reaches the host as such; two driver
// instances filter at once without crossing pages.
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <memory>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "runtime/imagecontainers.h"
#include "support/HostParams.h"
#include "support/TestDriver.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

using kittest::PageBytes;
using kittest::TestDriverC;

// One driver instance opened through ZonMain with the kit's page loop and processing on.
class KitFilterInstance {
 public:
  explicit KitFilterInstance(km::testhost::TestHost& host) : m_host(host) {
    m_record = m_host.OpenRecord(0, 0);
    EXPECT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, kittest::Addr(m_record.data())), 0);
    m_handle = m_record[2];
    m_driver = TestDriverC::Last();
    m_nextRecord = m_next.Record();
    EXPECT_EQ(Send(ZON_DRV_SETNEXT, kittest::Addr(m_nextRecord.data())), 0);
    m_driver->kitLoop = true;
    m_driver->blockSize = 700;
    m_tags.push_back(std::make_unique<kittest::TestLongTag>(*m_driver, 0x514, "ScanType", 3));
    m_tags.push_back(std::make_unique<kittest::TestLongTag>(*m_driver, TAG_FEEDER, "Feeder", 1));
    m_tags.push_back(std::make_unique<kittest::TestLongTag>(*m_driver, 0x1521, "ImageComponent", 1));
    m_driver->FixUpTagIDs();
  }
  ~KitFilterInstance() {
    if (m_handle) {
      EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    }
  }
  int32_t Send(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { return ZonMain(m_handle, code, p1, p2); }
  TestDriverC& Driver() { return *m_driver; }
  std::vector<int32_t> dataEnds;

  // Pages until a start page fails (its answer in *end); each page's bytes, and in dataEnds the
  // answer that ended its data.
  std::vector<std::vector<uint8_t>> ReadBatch(int32_t* end) {
    std::vector<std::vector<uint8_t>> pages;
    EXPECT_EQ(Send(ZON_DRV_SSTACK), 0);
    for (int i = 0; i < 20; ++i) {
      *end = Send(ZON_DRV_SPAGE);
      if (*end != 0) break;
      EXPECT_EQ(Send(ZON_DRV_FORWARD), 0);
      std::vector<uint8_t> page;
      std::vector<uint8_t> buffer(1000);
      for (;;) {
        const int32_t n = Send(ZON_DRV_DATA, buffer.size(), kittest::Addr(buffer.data()));
        if (n < 0) {
          dataEnds.push_back(n);
          break;
        }
        page.insert(page.end(), buffer.begin(), buffer.begin() + n);
      }
      EXPECT_EQ(Send(ZON_DRV_EPAGE), 0);
      pages.push_back(std::move(page));
    }
    EXPECT_EQ(Send(ZON_DRV_ESTACK), 0);
    return pages;
  }
  // The values of a long tag the host's chain was given, in order.
  std::vector<int32_t> LongsPassedOn(uint16_t tag) {
    std::vector<int32_t> out;
    for (const auto& m : m_next.Messages())
      if (m.code == ZON_TAG_SET_LONG && (m.param1 & 0xFFFF) == tag) out.push_back(static_cast<int32_t>(m.param2));
    return out;
  }

 private:
  km::testhost::TestHost& m_host;
  km::testhost::ChainElement m_next;
  std::array<uint32_t, 4> m_record{};
  std::array<uint32_t, 4> m_nextRecord{};
  uint32_t m_handle = 0;
  TestDriverC* m_driver = nullptr;
  std::vector<std::unique_ptr<kittest::TestLongTag>> m_tags;
};

class KitFilterZonMainTest : public km::test::TempRootTest {
 protected:
  km::testhost::TestHost m_host;
};

const int32_t kKitFilterEndZone = kittest::HostResult(ZON_ERR_ENDZONE, 0);

TEST_F(KitFilterZonMainTest, PagesPassTheReaderWithTheirTagsAndBytes) {
  {
    KitFilterInstance scanner(m_host);
    const std::vector<std::vector<uint8_t>> pages = {PageBytes(5000, 1), PageBytes(2100, 2)};
    scanner.Driver().pages = pages;
    int32_t end = 0;
    EXPECT_EQ(scanner.ReadBatch(&end), pages);
    EXPECT_EQ(scanner.dataEnds, std::vector<int32_t>(2, kKitFilterEndZone));
    EXPECT_EQ(end, kittest::HostResult(ZON_ERR_NOPAGE, 0));
    EXPECT_EQ(scanner.LongsPassedOn(kittest::kPageLengthTag), (std::vector<int32_t>{5000, 2100}));
  }
  EXPECT_EQ(km::runtime::LiveContainerCount(), 0u);
}

TEST_F(KitFilterZonMainTest, ABatchSeparatorBeforeThePageDataReachesTheHostAsAnEmptySeparatedPage) {
  KitFilterInstance scanner(m_host);
  scanner.Driver().pages = {PageBytes(3000, 1), PageBytes(3000, 2)};
  auto fired = std::make_shared<bool>(false);
  scanner.Driver().onStep = [fired](TestDriverC&, TestDriverC::Step step) {
    if (step == TestDriverC::Step::ReadData && !*fired) {
      *fired = true;
      throw ZON_ERR_BATCHSEP;
    }
  };
  int32_t end = 0;
  std::vector<std::vector<uint8_t>> pages = scanner.ReadBatch(&end);
  // The separated page is empty and its data ends with the separator; the test driver then gives
  // the interrupted page again and the next one.
  const std::vector<std::vector<uint8_t>> expected = {{}, PageBytes(3000, 1), PageBytes(3000, 2)};
  EXPECT_EQ(pages, expected);
  EXPECT_EQ(scanner.dataEnds, (std::vector<int32_t>{kittest::HostResult(ZON_ERR_BATCHSEP, 0), kKitFilterEndZone,
                                                     kKitFilterEndZone}));
  EXPECT_EQ(scanner.LongsPassedOn(TAG_JOBSEPDETECTED), std::vector<int32_t>{1});
  EXPECT_EQ(end, kittest::HostResult(ZON_ERR_NOPAGE, 0));
}

TEST_F(KitFilterZonMainTest, TwoInstancesFilterAtOnceWithoutCrossingPages) {
  KitFilterInstance first(m_host), second(m_host);
  const std::vector<std::vector<uint8_t>> pagesA = {PageBytes(9000, 10), PageBytes(4000, 11), PageBytes(100, 12)};
  const std::vector<std::vector<uint8_t>> pagesB = {PageBytes(7000, 20), PageBytes(6000, 21)};
  first.Driver().pages = pagesA;
  second.Driver().pages = pagesB;
  auto runA = std::async(std::launch::async, [&] {
    int32_t end = 0;
    return first.ReadBatch(&end);
  });
  auto runB = std::async(std::launch::async, [&] {
    int32_t end = 0;
    return second.ReadBatch(&end);
  });
  EXPECT_EQ(runA.get(), pagesA);
  EXPECT_EQ(runB.get(), pagesB);
}

}  // namespace
