#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "testsupport/TempRoot.h"

namespace {

class DriverLogThreadsTest : public km::test::TempRootTest {
 protected:
  void TearDown() override {
    CloseDriverLog();
    SetWriteLogMode(0);
  }
};

// Lines written by several threads at once arrive whole, each with its writer's label.
TEST_F(DriverLogThreadsTest, LinesNeverInterleave) {
  for (WORD mode : {WORD{1}, WORD{2}}) {
    SetWriteLogMode(mode);
    const char* labels[] = {"APPLI   ", "SCAN    ", "FILTER  ", "STITHRD "};
    std::vector<std::thread> threads;
    for (const char* label : labels) {
      threads.emplace_back([label] {
        SetThreadLogName(label);
        for (int i = 0; i < 60; ++i) LogPrintf("%s line %d", label, i);
        ClearThreadLogName();
      });
    }
    for (auto& t : threads) t.join();
    CloseDriverLog();

    std::string folder;
    ASSERT_TRUE(GetPrivateTempFolder(folder));
    const std::string host = m_root.Host(folder + "Pelmo_Driver.LOG");
    std::istringstream in(km::test::ReadHostFile(host));
    std::map<std::string, int> count;
    std::string line;
    while (std::getline(in, line)) {
      ASSERT_FALSE(line.empty());
      ASSERT_EQ(line.back(), '\r');
      const size_t open = line.find('[');
      ASSERT_NE(open, std::string::npos) << line;
      const std::string label = line.substr(open + 1, 8);
      EXPECT_NE(line.find("]  " + label + " line "), std::string::npos) << line;
      ++count[label];
    }
    for (const char* label : labels) EXPECT_EQ(count[label], 60) << label << " mode " << mode;
    std::remove(host.c_str());
  }
}

}  // namespace
