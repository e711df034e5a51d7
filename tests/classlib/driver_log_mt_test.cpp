#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "platform/sync.h"
#include "platform/threads.h"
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

// A label a routine leaves set is its own: later routines of CreateThread, which may run on the
// same OS thread, log as unlabelled threads.
TEST_F(DriverLogThreadsTest, ALabelEndsWithItsRoutine) {
  SetWriteLogMode(1);
  auto run = [](LPTHREAD_START_ROUTINE routine) {
    HANDLE thread = CreateThread(nullptr, 0, routine, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    Sleep(2);  // the thread waits for other work
  };
  run([](LPVOID) -> DWORD {
    SetThreadLogName("SCAN    ");
    LogPrintf("labelled");
    return 0;
  });
  for (int i = 0; i < 4; ++i) {
    run([](LPVOID) -> DWORD {
      LogPrintf("plain");
      return 0;
    });
  }
  CloseDriverLog();

  std::string folder;
  ASSERT_TRUE(GetPrivateTempFolder(folder));
  std::istringstream in(km::test::ReadHostFile(m_root.Host(folder + "Pelmo_Driver.LOG")));
  std::string line;
  int plain = 0;
  while (std::getline(in, line)) {
    const size_t open = line.find('[');
    ASSERT_NE(open, std::string::npos) << line;
    const bool labelled = line.find("labelled") != std::string::npos;
    EXPECT_EQ(line.substr(open + 1, 8), labelled ? "SCAN    " : "unknown ") << line;
    plain += labelled ? 0 : 1;
  }
  EXPECT_EQ(plain, 4);
}

// Lines held while the log is off belong to the opening that holds them on its thread: written
// by its own flush when the log is on by then, the older of more than 64 counted in one line, and
// otherwise forgotten; never written by another thread's flush, a later opening or a later write.
TEST_F(DriverLogThreadsTest, HeldLinesGoToTheirOwnOpeningsLogOrNowhere) {
  WriteLogOrHold("outside any opening");
  {
    HeldLogLinesScope opening;
    WriteLogOrHold("held by an opening whose log stays off");
    WriteHeldLogLines();
  }
  {
    HeldLogLinesScope opening;
    WriteLogOrHold("held by an opening that ends before its flush");
  }
  {
    HeldLogLinesScope opening;
    for (int i = 0; i < 70; ++i) WriteLogOrHold(("line " + std::to_string(i)).c_str());
    std::thread other([] {
      HeldLogLinesScope itsOwn;
      WriteLogOrHold("held on another thread");
      SetWriteLogMode(1);
      WriteHeldLogLines();  // its own line alone
      SetWriteLogMode(0);
    });
    other.join();
    SetWriteLogMode(1);
    WriteHeldLogLines();
    WriteHeldLogLines();  // nothing left
  }
  WriteLog("a later write");
  std::string folder;
  ASSERT_TRUE(GetPrivateTempFolder(folder));
  const std::string log = km::test::ReadHostFile(m_root.Host(folder + "Pelmo_Driver.LOG"));
  for (const char* gone : {"outside any opening", "held by an opening whose log stays off",
                           "held by an opening that ends before its flush", "line 5\r\n"}) {
    EXPECT_EQ(log.find(gone), std::string::npos) << gone;
  }
  EXPECT_EQ(log.find("held on another thread"), log.rfind("held on another thread"));
  const size_t dropped = log.find("(6 earlier lines of the driver's opening were not kept)");
  ASSERT_NE(dropped, std::string::npos) << log;
  EXPECT_LT(log.find("held on another thread"), dropped);
  EXPECT_LT(dropped, log.find("line 6\r\n"));
  EXPECT_LT(log.find("line 6\r\n"), log.find("line 69\r\n"));
  EXPECT_EQ(log.find("line 69\r\n"), log.rfind("line 69\r\n"));
  EXPECT_LT(log.find("line 69\r\n"), log.find("a later write"));
}

}  // namespace
