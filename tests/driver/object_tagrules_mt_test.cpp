// The tag-value answers that talk to the scanner, on a started driver with a simulated scanner
// on Still Image (the driver's still-image thread runs): the scanner's presence, the feeder's
// state before the kit reads it, and the total page counter written into the service data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "devsim/Registry.h"
#include "object_life_fixture.h"

namespace {

constexpr uint16_t kManualFeedEx = 0x85C;
constexpr uint16_t kScannerPanelCounter = 0x736;
constexpr uint16_t kScannerTotalCounter = 0x737;
constexpr uint16_t kScannerConnected = 0x1728;
constexpr uint8_t kTestUnitReadyOp = 0x00;
constexpr uint8_t kReadOp = 0x28;
constexpr uint8_t kSendOp = 0x2A;

template <class T>
uintptr_t Addr(T* p) {
  return reinterpret_cast<uintptr_t>(p);
}

class ScannerTagsTest : public lifetest::DriverLife {
 protected:
  void SetUp() override {
    DriverLife::SetUp();
    UseStillImageScanner();
    m_record = m_host.OpenRecord();
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, Addr(m_record.data())), 0);
    m_handle = m_record[2];
    // The model's driver (naming its class links the model's factory, which ZonMain calls).
    ASSERT_NE(dynamic_cast<PelmoDriverC*>(km::driver::DriverListSnapshot().back()), nullptr);
    ASSERT_EQ(ZonMain(m_handle, ZON_DRV_SDRIVER, 0, 0), 0);
  }
  void TearDown() override {
    if (m_handle) {
      EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    }
    DriverLife::TearDown();
  }
  int32_t GetLong(uint16_t tag, int32_t* value) { return ZonMain(m_handle, ZON_TAG_GET_LONG, tag, Addr(value)); }
  // The operation codes the scanner received since the last call.
  std::vector<uint8_t> NewOpCodes() {
    std::vector<uint8_t> all = OpCodes();
    std::vector<uint8_t> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(m_seen, all.size())), all.end());
    m_seen = all.size();
    return fresh;
  }

  std::array<uint32_t, 4> m_record{};
  uint32_t m_handle = 0;
  size_t m_seen = 0;
};

TEST_F(ScannerTagsTest, AnIdleScannerIsAskedWhetherItIsThere) {
  NewOpCodes();
  int32_t value = -1;
  ASSERT_EQ(GetLong(kScannerConnected, &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(NewOpCodes(), std::vector<uint8_t>{kTestUnitReadyOp});

  km::devsim::DetachAllScanners();
  value = -1;
  ASSERT_EQ(GetLong(kScannerConnected, &value), 0);
  EXPECT_EQ(value, 0);
}

TEST_F(ScannerTagsTest, TheFeederIsTestedBeforeTheKitReadsManualFeed) {
  NewOpCodes();
  int32_t value = -1;
  ASSERT_EQ(GetLong(kManualFeedEx, &value), 0);
  const std::vector<uint8_t> codes = NewOpCodes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kTestUnitReadyOp), 1);
}

TEST_F(ScannerTagsTest, TheTotalCounterIsWrittenIntoTheServiceDataAndThePanelCounterNowhere) {
  NewOpCodes();
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, kScannerTotalCounter, 4321), 0);
  const std::vector<uint8_t> codes = NewOpCodes();
  const auto read = std::find(codes.begin(), codes.end(), kReadOp);
  ASSERT_NE(read, codes.end());
  EXPECT_NE(std::find(read, codes.end(), kSendOp), codes.end());
  SDKDriverC& driver = *km::driver::DriverListSnapshot().back();
  ServiceDataRecord record{};
  ASSERT_EQ(driver.ReadServiceData(&record), 1);
  EXPECT_EQ(record.lSheetCount, 4321);

  // This scanner has no panel counter: setting it sends nothing.
  NewOpCodes();
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, kScannerPanelCounter, 12), 0);
  EXPECT_TRUE(NewOpCodes().empty());
}

// A scanner that refuses the READ of its service data gives no counter: the read fails through
// the virtual-scanner library as it does on the plain wire, and nothing is sent back.
TEST_F(ScannerTagsTest, ARefusedServiceDataReadFailsAndTheCounterReadsZero) {
  SDKDriverC& driver = *km::driver::DriverListSnapshot().back();
  ASSERT_NE(driver.pM->m_bVirtualScannerUsed, 0) << "commands go through the virtual-scanner library";
  ASSERT_EQ(ZonMain(m_handle, ZON_TAG_SET_LONG, kScannerTotalCounter, 77), 0);
  km::devsim::Km310& scanner = *km::devsim::AttachedScanners().at(0).target;
  scanner.SetAnswerHook([](const uint8_t* cdb, size_t, uint8_t*, uint32_t, km::devsim::Direction,
                           km::devsim::ExecResult& result) {
    constexpr uint8_t kServiceDataType = 0x8C;
    if (cdb[0] != kReadOp || cdb[2] != kServiceDataType) return;
    result.status = km::devsim::scsi_status::kCheckCondition;
    result.transferred = 0;
    result.sense = km::devsim::MakeSense(km::devsim::sense::kInvalidFieldInCdb);
  });
  ServiceDataRecord record{};
  record.lSheetCount = -1;
  EXPECT_EQ(driver.ReadServiceData(&record), 0);
  EXPECT_EQ(record.lSheetCount, -1) << "a refused read fills nothing";
  int32_t value = -1;
  ASSERT_EQ(GetLong(kScannerTotalCounter, &value), 0);
  EXPECT_EQ(value, 0);
  NewOpCodes();
  EXPECT_EQ(driver.SendServiceData(&record), 0);
  const std::vector<uint8_t> codes = NewOpCodes();
  EXPECT_EQ(std::find(codes.begin(), codes.end(), kSendOp), codes.end()) << "nothing sent without a fresh copy";
  scanner.SetAnswerHook({});
}

}  // namespace
