// The virtual-scanner library runs one call at a time: commands of several threads never meet
// in the driver's call-backs, and each thread gets back the sense data of its own command.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "driver/vscan/VirtualScanner.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace km::test {
namespace {

struct Driver {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> commands{0};
  VirtualScanner* library = nullptr;

  // A command fails with sense data whose qualifier is its own first CDB byte.
  static int32_t None(const BYTE* cdb, int32_t, void* context) {
    auto* d = static_cast<Driver*>(context);
    if (d->inside.fetch_add(1) != 0) d->overlaps.fetch_add(1);
    std::this_thread::yield();
    BYTE sense[14] = {0x70, 0, 0x03, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x80, cdb[0]};
    d->library->SetSenseData(sense, 14);
    d->commands.fetch_add(1);
    d->inside.fetch_sub(1);
    return -4426;
  }
  static int32_t Write(const BYTE*, const BYTE*, DWORD, void*) { return 0; }
  static int32_t Read(const BYTE*, BYTE*, DWORD, void*) { return 0; }
};

TEST(VirtualScanLibraryThreads, OneCallAtATime) {
  ScopedRoot root;
  InstallMakerModule(root, "ruvvs.so", "C:\\Program Files\\Tarvex Imaging\\KM310");
  VirtualScanner vs;
  ASSERT_NE(vs.Load("C:\\Program Files\\Tarvex Imaging\\KM310\\RuvVS.dll"), nullptr);
  ASSERT_TRUE(vs.Bind());
  Driver driver;
  driver.library = &vs;
  ASSERT_EQ(vs.CreateVirtualScan(), 1);
  DriverInformation info{&Driver::Write, &Driver::Read, &Driver::None, &driver, 65536};
  ASSERT_EQ(vs.SetDriverInformation(&info), 1);
  ASSERT_EQ(vs.ReserveScanner(), 1);

  constexpr int kThreads = 4;
  constexpr int kCommands = 200;
  std::atomic<int> wrongResults{0};
  std::atomic<int> wrongSense{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      BYTE cdb[6] = {static_cast<BYTE>(t + 1)};
      for (int i = 0; i < kCommands; ++i) {
        if (vs.ExecNone(cdb, 6) != VS_RESULT_CHECK_CONDITION) wrongResults.fetch_add(1);
        BYTE sense[14] = {};
        vs.GetSenseData(sense, 14);
        if (sense[13] != cdb[0]) wrongSense.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(driver.commands.load(), kThreads * kCommands);
  EXPECT_EQ(driver.overlaps.load(), 0);
  EXPECT_EQ(wrongResults.load(), 0);
  EXPECT_EQ(wrongSense.load(), 0);
  vs.ReleaseScanner();
  vs.DestroyVirtualScan();
}

}  // namespace
}  // namespace km::test
