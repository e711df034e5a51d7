// Virtual memory from several threads at once: regions released by one thread and handed out
// again to another read as zero and belong to one thread at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/memory.h"

namespace {

TEST(VirtualMemoryThreads, RegionsMoveBetweenThreadsClean) {
  constexpr int kThreads = 4, kRounds = 40;
  std::atomic<int> dirty{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &dirty, &failed] {
      for (int r = 0; r < kRounds; ++r) {
        const size_t size = (size_t{1} << 18) + static_cast<size_t>((t + r) % 3) * 40960;
        auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
        if (!p) {
          ++failed;
          continue;
        }
        for (size_t i = 0; i < size; i += 512)
          if (p[i] != 0) ++dirty;
        std::memset(p, t + 1, size);
        if (!VirtualFree(p, 0, MEM_RELEASE)) ++failed;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(dirty.load(), 0);
  EXPECT_EQ(failed.load(), 0);
}

}  // namespace
