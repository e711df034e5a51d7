// The panel's stop latch shared by threads without a lock: a stop requested on one thread while
// the scan thread's read checks consume it is reported, once per latch, and TSan sees no race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "commands_model_fixture.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

class PanelLatchThreads : public ModelCommandsTest {};

TEST_F(PanelLatchThreads, StopRequestsAndReadChecksShareTheLatch) {
  Start(Usb());
  driver->m_bScanCancel = true;  // a cancelled scan makes a request latch the stop
  constexpr int kRounds = 2000;
  constexpr int32_t kReasonUser = 1;
  constexpr int32_t kReasonNoPage = 2;
  std::atomic<bool> go{false};
  std::thread requester([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i) driver->RequestStop(kReasonUser);
  });
  int thrown = 0;
  auto check = [&] {
    try {
      driver->CheckStopKeyInRead(kReasonNoPage);
    } catch (int32_t code) {
      EXPECT_EQ(code, ZON_ERR_NOPAGE);
      ++thrown;
    }
  };
  go.store(true);
  for (int i = 0; i < kRounds; ++i) check();
  requester.join();
  check();  // a stop latched after the last round
  EXPECT_GE(thrown, 1);
  EXPECT_LE(thrown, kRounds + 1);
  EXPECT_EQ(std::atomic_ref<BYTE>(driver->pM->m_bStopRequested).load(), 0) << "each report uses its latch";
  driver->m_bScanCancel = false;
}

}  // namespace
}  // namespace km::test
