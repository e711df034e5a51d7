// The settings reader called from the host, scan and filter threads at once, with and without
// the scan-panel library: no lock of its own, nothing lost, and the options a driver instance
// keeps asked for from all three threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "driver/core/CachedOptions.h"
#include "driver/core/ProfileFunctions.h"
#include "platform/profile.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using km::driver::ProfileFunctionsC;

constexpr int kReaderThreadRounds = 12;

// Each thread writes keys of its own and reads them back, and reads an option every thread
// shares; at the end every key of every thread is there.
void RunThreeReaderThreads(const ProfileFunctionsC& reader, const std::string& section) {
  ASSERT_NE(reader.WriteString(section.c_str(), "Shared", "42"), 0);
  const char* const names[] = {"host", "scan", "filter"};
  std::vector<std::thread> threads;
  for (const char* name : names) {
    threads.emplace_back([&reader, &section, name] {
      for (int i = 0; i < kReaderThreadRounds; ++i) {
        const std::string key = std::string(name) + std::to_string(i);
        EXPECT_NE(reader.WriteString(section.c_str(), key.c_str(), std::to_string(i).c_str()), 0);
        EXPECT_EQ(reader.GetInt(section.c_str(), key.c_str(), -1), i);
        char text[16] = "";
        reader.ReadSetScanIni(section.c_str(), key.c_str(), "", text, sizeof text);
        EXPECT_EQ(std::string(text), std::to_string(i));
        EXPECT_EQ(reader.GetInt(section.c_str(), "Shared", 0), 42);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const char* name : names) {
    for (int i = 0; i < kReaderThreadRounds; ++i) {
      const std::string key = std::string(name) + std::to_string(i);
      EXPECT_EQ(GetPrivateProfileInt(section.c_str(), key.c_str(), -1, km::driver::kModelSettingsFile),
                static_cast<UINT>(i))
          << key;
    }
  }
}

class SettingsReaderThreads : public km::test::TempRootTest {};

TEST_F(SettingsReaderThreads, ThreeThreadsOnTheWindowsFile) {
  ProfileFunctionsC reader;
  if (reader.Library()) GTEST_SKIP() << "an earlier test of this process left the panel library loaded";
  RunThreeReaderThreads(reader, "KM310");
}

TEST_F(SettingsReaderThreads, ThreeThreadsThroughThePanelLibrary) {
  km::test::InstallMakerModule(m_root, "ruvpanel.so");
  ProfileFunctionsC reader;
  ASSERT_NE(reader.WriteZonProfileString(), nullptr);
  RunThreeReaderThreads(reader, "Options");
}

TEST_F(SettingsReaderThreads, KeptOptionsAskedFromThreeThreads) {
  const std::string module = km::driver::ModuleSection();
  ASSERT_NE(km::driver::SettingsIni::WriteString(module.c_str(), "GomiEraseMode", "1"), 0);
  ASSERT_NE(km::driver::SettingsIni::WriteString(module.c_str(), "CustomPageSizeMaxCount", "0"), 0);
  km::driver::CachedOptionsC options;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&options] {
      for (int i = 0; i < kReaderThreadRounds; ++i) {
        EXPECT_EQ(options.GomiEraseMode(2), 1);
        EXPECT_EQ(options.ColorEmphasisValueMax(), 170);
        EXPECT_EQ(options.CustomPageSizeMaxCount(), 0);
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace
