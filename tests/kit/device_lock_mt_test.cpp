// The device lock count under threads: holders on several threads, one physical lock at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kit/device/SDKDevC.h"

namespace {

// Records the physical state; Lock and Unlock run inside the device's critical section, so
// the state needs no lock of its own, but it is checked with atomics to let the sanitizer see.
class PhysicalDevice : public SDKDevC {
 public:
  void Lock() override {
    if (GetLockCount() == 1) {
      EXPECT_FALSE(locked.exchange(true));
      ++physicalLocks;
    }
  }
  void Unlock() override {
    EXPECT_TRUE(locked.exchange(false));
    ++physicalUnlocks;
  }
  std::atomic<bool> locked{false};
  std::atomic<int> physicalLocks{0};
  std::atomic<int> physicalUnlocks{0};
};

TEST(DeviceLockThreads, HoldersOnManyThreadsPairTheirLocks) {
  PhysicalDevice d;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&d] {
      for (int i = 0; i < 500; ++i) {
        d.LockDeviceThrow();
        EXPECT_TRUE(d.locked.load());
        EXPECT_GE(d.GetLockCount(), 1);
        d.UnlockDeviceThrow();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(d.GetLockCount(), 0);
  EXPECT_FALSE(d.locked.load());
  EXPECT_EQ(d.physicalLocks.load(), d.physicalUnlocks.load());
  EXPECT_GE(d.physicalLocks.load(), 1);
}

}  // namespace
