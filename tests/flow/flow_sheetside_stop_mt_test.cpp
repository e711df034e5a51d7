// A stop on a driver started against the simulated scanner: STOP BATCH (0xD8) reaches the
// scanner only while it feeds ahead, as its command log shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "object_life_fixture.h"

namespace {

class SheetSideStop : public lifetest::DriverLife {};

TEST_F(SheetSideStop, StopBatchGoesToTheScannerOnlyWithScanAhead) {
  constexpr uint8_t kStopBatch = 0xD8;
  struct Case {
    uint8_t scanAhead;
    size_t stopBatches;
    bool erase;
  } cases[] = {{0, 0, false}, {1, 2, true}};  // scanning ahead: the stop request's and the step's
  UseStillImageScanner();
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scanAhead));
    lifetest::HostInstance instance(m_host);
    ASSERT_EQ(instance.Open(), 0);
    ASSERT_EQ(instance.Start(), 0);
    SDKDriverC& driver = instance.Driver();
    const size_t before = km::devsim::AttachedScanners().front().target->CommandLog().size();
    driver.pM->m_bScanAheadActive = c.scanAhead;
    driver.m_bScanning.store(true);
    driver.ScanStop(0);
    driver.m_bScanning.store(false);
    const auto log = km::devsim::AttachedScanners().front().target->CommandLog();
    const size_t stops = static_cast<size_t>(std::count_if(
        log.begin() + static_cast<std::ptrdiff_t>(before), log.end(),
        [&](const auto& cdb) { return !cdb.empty() && cdb[0] == kStopBatch; }));
    EXPECT_EQ(stops, c.stopBatches);
    EXPECT_EQ(driver.pM->m_bPageDataKept != 0, c.erase);
    EXPECT_TRUE(driver.m_bScanStop.load());
    driver.pM->m_bScanAheadActive = 0;
    driver.pM->m_bPageDataKept = 0;
    EXPECT_EQ(instance.Close(), 0);
  }
}

}  // namespace
