#include <gtest/gtest.h>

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

}  // namespace
