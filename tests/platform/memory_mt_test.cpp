// Virtual memory and recycled blocks from several threads at once: regions and blocks released by
// one thread and handed out again to another belong to one thread at a time (regions read as zero).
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

// Recycled blocks of two sizes freed and taken again by several threads at once: a block belongs
// to one thread at a time (what a thread wrote is still there when it frees the block).
TEST(VirtualMemoryThreads, RecycledBlocksBelongToOneThreadAtATime) {
  constexpr int kThreads = 4, kRounds = 60;
  std::atomic<int> shared{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &shared, &failed] {
      for (int r = 0; r < kRounds; ++r) {
        const size_t size = (r % 2 ? size_t{1} << 20 : size_t{3} << 18) + 64;
        auto* p = static_cast<unsigned char*>(km::platform::AllocateRecycledBlock(size));
        if (!p) {
          ++failed;
          continue;
        }
        std::memset(p, t + 1, size);
        std::this_thread::yield();
        for (size_t i = 0; i < size; i += 4096)
          if (p[i] != t + 1) ++shared;
        km::platform::FreeRecycledBlock(p, size);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(shared.load(), 0);
  EXPECT_EQ(failed.load(), 0);
  km::platform::TrimMemoryCaches();
}

}  // namespace
