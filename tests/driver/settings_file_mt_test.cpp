// Two drivers of one host saving and restoring their settings files at the same time: each
// request reaches the host's callback with its own file and its own driver's values.
#include <string>
#include <thread>
#include <vector>

#include "settings_file_fixture.h"

namespace {

using settingsfiletest::Host;
using settingsfiletest::SettingsFileTest;

class SettingsFileThreadsTest : public SettingsFileTest {};

TEST_F(SettingsFileThreadsTest, TwoDriversSaveAndRestoreAtOnce) {
  PelmoDriverC* drivers[2] = {OpenStarted(), OpenStarted()};
  const uint32_t handles[2] = {m_handles[0], m_handles[1]};
  const char* files[2] = {"C:\\data\\first.ini", "C:\\data\\second.ini"};
  const char* blankSkip[2] = {"0", "1"};
  for (int i = 0; i < 2; ++i) drivers[i]->Tags().TagBlankSkip.SDKTagLongC::SetLong(0, i);

  constexpr int kRounds = 3;
  std::vector<int32_t> results[2];
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&, i] {
        for (int round = 0; round < kRounds; ++round) {
          results[i].push_back(Save(files[i], handles[i]));
          results[i].push_back(Restore(files[i], handles[i]));
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(results[i], std::vector<int32_t>(2 * kRounds, 0));
    EXPECT_EQ(FileOf(files[i])["TagBlankSkip"], blankSkip[i]);
    EXPECT_EQ(drivers[i]->Tags().TagBlankSkip.SDKTagLongC::GetLong(0), i);
  }
  EXPECT_EQ(Host().filesSeen, (std::set<std::string>{files[0], files[1]}));
}

}  // namespace
