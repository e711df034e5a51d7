#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "classlib/CritSec.h"

namespace {

// Whether another thread can take the section right now.
bool FreeForAnotherThread(CCritSec& section) {
  std::atomic<bool> entered{false};
  std::thread other([&] {
    CCritSecLock lock(section);
    entered = true;
  });
  other.join();
  return entered;
}

TEST(CritSecLock, LeavesTheSectionWhenTheBlockThrows) {
  CCritSec section;
  try {
    CCritSecLock lock(section);
    throw -4500;
  } catch (int code) {
    EXPECT_EQ(code, -4500);
  }
  EXPECT_TRUE(FreeForAnotherThread(section));
}

TEST(CritSecLock, IsReentrantAndHeldUntilTheLastLockEnds) {
  CCritSec section;
  std::atomic<int> stage{0};
  std::atomic<bool> otherIn{false};
  std::thread other;
  {
    CCritSecLock outer(section);
    {
      CCritSecLock inner(section);  // does not block
      stage = 1;
    }
    other = std::thread([&] {
      CCritSecLock lock(section);
      otherIn = true;
    });
    // The inner lock has ended, yet the outer one still holds the section.
    for (int i = 0; i < 50; ++i) std::this_thread::yield();
    EXPECT_FALSE(otherIn);
  }
  other.join();
  EXPECT_TRUE(otherIn);
  EXPECT_EQ(stage, 1);
}

TEST(CritSecLock, SerialisesThreads) {
  CCritSec section;
  int counter = 0;  // guarded by the section only
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      CCritSecLock lock(section);
      ++counter;
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(counter, 30000);
}

}  // namespace
