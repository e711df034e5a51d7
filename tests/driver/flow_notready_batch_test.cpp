// A scanner still becoming ready when a batch starts (its lamp warming up), through ZonMain on
// the simulated scanner: the driver waits for it before the scan conditions and scans the sheet,
// with automatic size and without.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devsim/Registry.h"
#include "host_batch.h"
#include "kit/base/ZonCodes.h"
#include "settings_started_fixture.h"

namespace {

constexpr uint16_t kNotReadyAutoSize = 0x57B;

using NotReadyBatchTest = lifetest::StartedDriverTest;

TEST_F(NotReadyBatchTest, AScannerBecomingReadyIsWaitedForAndScans) {
  km::devsim::SimConfig config = Usb();
  config.generated.resize(2);
  StartOn(config);
  km::devsim::Km310& scanner = *km::devsim::AttachedScanners().front().target;
  for (const int32_t lAutoSize : {1, 0}) {
    SCOPED_TRACE(lAutoSize ? "automatic size" : "page size");
    ASSERT_EQ(Set(kNotReadyAutoSize, lAutoSize), 0);
    // Enough that every wait of the batch's start runs out of tries, the scan conditions' too.
    scanner.SetNotReadyTests(40);
    int32_t lEnd = 0;
    const std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(*m_instance, 1, &lEnd);
    EXPECT_EQ(lEnd, 0) << "the batch's start page";
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(sides[0].end, ZON_ERR_ENDZONE);
    EXPECT_FALSE(sides[0].bytes.empty());
  }
}

}  // namespace
