#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "testsupport/TempRoot.h"

namespace {

class ProfileThreadsTest : public km::test::TempRootTest {};

// Each write reads, edits and replaces the whole file: without the process-wide lock,
// concurrent writers would drop each other's keys.
TEST_F(ProfileThreadsTest, ConcurrentWritersLoseNoKeys) {
  constexpr int kThreads = 6;
  constexpr int kKeys = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
        EXPECT_TRUE(WritePrivateProfileString("S", key.c_str(), std::to_string(k).c_str(),
                                              "shared.ini"));
        char buf[16];
        GetPrivateProfileString("S", key.c_str(), "", buf, sizeof buf, "shared.ini");
        EXPECT_EQ(std::string(buf), std::to_string(k));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
      EXPECT_EQ(GetPrivateProfileInt("S", key.c_str(), -1, "shared.ini"), static_cast<UINT>(k))
          << key;
    }
  }
}

// A write waiting for another process's lock on the folder leaves the reads of this process
// alone: they answer while the write still waits, and the write goes on once the lock is free.
TEST_F(ProfileThreadsTest, ReadsGoOnWhileAWriteWaitsForTheLock) {
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "before", "shared.ini"));
  const std::string lockFile = m_root.HostPath() + "/.mutex/.profile-%2FC%2FWindows";
  // Another process's hold: a lock of a descriptor of its own.
  const int held = open(lockFile.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::atomic<bool> written{false};
  std::thread writer([&written] {
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "after", "shared.ini"));
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the writer waits by now
  char buf[16];
  GetPrivateProfileString("S", "k", "", buf, sizeof buf, "shared.ini");
  EXPECT_EQ(std::string(buf), "before");
  EXPECT_EQ(GetPrivateProfileInt("S", "missing", 7, "shared.ini"), 7u);
  EXPECT_FALSE(written.load()) << "the read waited for the write";
  close(held);
  writer.join();
  GetPrivateProfileString("S", "k", "", buf, sizeof buf, "shared.ini");
  EXPECT_EQ(std::string(buf), "after");
}

}  // namespace
