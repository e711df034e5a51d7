// Host objects, chain sends and memory blocks used from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/hostobjects.h"
#include "runtime/vn1.h"
#include "testhost/TestHost.h"

namespace {

namespace r = km::runtime;

TEST(RuntimeThreadsTest, ConcurrentRegistrationSendsAndBlocks) {
  km::testhost::TestHost host;
  km::testhost::HostContextBlock block(host.HostFunction());
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      // Only the addresses matter. They differ between threads, so a handle that resolved to
      // another thread's object would be counted as a failure.
      int objects[25];
      for (int i = 0; i < 25; ++i) {
        uint32_t h = r::RegisterHostObject(&objects[i], r::HostObjectKind::Record);
        if (r::ResolveHostObject(h, r::HostObjectKind::Record) != &objects[i]) ++failures;
        if (r::ChainSend(block.Handle(), 0x604, static_cast<uintptr_t>(i), 0) != 0) ++failures;
        void* b = r::ChainAlloc(64, 1);
        if (!b || r::ChainFree(b) != 0) ++failures;
        if (!r::UnregisterHostObject(h)) ++failures;
      }
    });
  }
  // All workers must finish before the counts are read and before host and block, which they use
  // by reference, go away. Four threads with 25 sends each make exactly 100, so a lost or doubled
  // send shows.
  for (auto& w : workers) w.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(host.Host().Count(0x604), 100u);
}

}  // namespace
