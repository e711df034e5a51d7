// Commands from several threads and two driver instances on one scanner: each instance's SCSI
// I/O lock serialises its own commands, the scanner serves both, and every command's device lock
// count is given back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "devsim/Registry.h"
#include "driver/commands/DriverScsiIo.h"
#include "kit/device/DeviceBlocks.h"
#include "support/TransportTest.h"

namespace km::test {
namespace {

class ScsiIoThreads : public TransportTest {};

TEST_F(ScsiIoThreads, TwoInstancesShareOneScannerFromManyThreads) {
  InstallBoth();
  devsim::AttachScanner(Usb());
  TestPassthrough first, second;
  for (TestPassthrough* t : {&first, &second}) {
    t->Init(0);
    t->Open("STI - 0000");
  }
  CommandStatisticsC statistics(true);
  DriverScsiIoC a(first, &statistics), b(second, &statistics);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i) {
    DriverScsiIoC& io = i % 2 ? a : b;
    threads.emplace_back([&io, &failures] {
      for (int n = 0; n < 20; ++n) {
        try {
          InquiryCDB cdb;
          InquiryData data;
          io.ReadData(&cdb, &data, 36);
          if (data.szVendorId.Bytes()[0] != 'T') ++failures;
          io.ExecuteRaw(kTestUnitReady.data(), 6);
        } catch (int32_t) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(first.GetLockCount(), 0);
  EXPECT_EQ(second.GetLockCount(), 0);
}

}  // namespace
}  // namespace km::test
