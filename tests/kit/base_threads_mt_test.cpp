// The parts of the kit base that several threads use at once: the trace, the batch flags and
// the shared tag lookup hint.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kit/base/SDKTrace.h"
#include "platform/threads.h"
#include "support/TestDriver.h"
#include "testsupport/TempRoot.h"

namespace {

using kittest::TestDriverC;
using kittest::TestLongTag;

// Both later tests need nothing from the temp root, but the trace test writes to "C:\trace.txt",
// which the fixture maps into a folder of its own.
class KitThreadsTest : public km::test::TempRootTest {};

TEST_F(KitThreadsTest, EveryTraceLineAppearsWhole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  {
    SDKTraceSettings s;
    // With every bit of the mask set, no line is filtered out, so each Print has to show up in the
    // count below.
    s.lMask = -1;
    s.strFile = "C:\\trace.txt";
    SDKTraceC trace([&] { return s; });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&trace, t] {
        for (int i = 0; i < kLines; ++i) trace.Print(SDK_TRACE_SCAN_THRD, "thread %d line %d %s", t, i, "payload");
      });
    }
    // The threads hold a reference to the trace, so they have to finish before the block ends and
    // destroys it. The file is read after that, when nothing writes to it any more.
    for (auto& th : threads) th.join();
  }
  std::string text = km::test::ReadHostFile(m_root.Host("C:\\trace.txt"));
  std::set<std::string> seen;
  size_t start = 0, lines = 0;
  // The step moves start past each "\r\n" and counts the line, also when the body uses continue.
  // The "loaded on" line is therefore counted, which is the 1 in 1 + 4 * 200 = 801.
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2, ++lines) {
    std::string line = text.substr(start, at - start);
    if (line.find("loaded on") != std::string::npos) continue;
    ASSERT_NE(line.find(" SCAN_THRD "), std::string::npos) << line;
    size_t body = line.find("thread ");
    ASSERT_NE(body, std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 8), " payload") << line;
    seen.insert(line.substr(body));
  }
  // start stands behind the last line end. If it equals the size, the text has no tail without
  // "\r\n", which a torn last write would leave.
  EXPECT_EQ(start, text.size());
  EXPECT_EQ(lines, 1u + kThreads * kLines);
  // Each pair of thread and line number gives a different text, so 800 distinct bodies mean that
  // none was lost, doubled or mixed with another.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

TEST_F(KitThreadsTest, BatchFlagsCrossThreads) {
  TestDriverC driver;
  driver.m_bScanning = true;
  std::atomic<bool> sawCancel{false};
  std::thread scan([&] {
    // The scanning thread makes itself the owner. IsOwnerThread is then true inside it and false
    // for the main thread at the end of the test.
    driver.m_dwOwnerThreadId = GetCurrentThreadId();
    while (!driver.m_bScanCancel.load()) std::this_thread::yield();
    sawCancel = driver.IsOwnerThread();
    driver.m_bScanning = false;
  });
  // This has to come before the join, because the scan thread loops until it sees the flag.
  driver.m_bScanCancel = true;
  scan.join();
  EXPECT_TRUE(sawCancel);
  EXPECT_FALSE(driver.IsScanning());
  EXPECT_FALSE(driver.IsOwnerThread());
}

TEST_F(KitThreadsTest, TwoDriversLookUpTagsAtOnce) {
  TestDriverC one, two;
  TestLongTag oneA(one, 0x100, "A"), oneB(one, 0x200, "B");
  // The second driver gets its tags in the opposite order, so a lookup hint left by one driver
  // points at the wrong tag for the other. GetTag has to check the hint instead of relying on it.
  TestLongTag twoB(two, 0x200, "B"), twoA(two, 0x100, "A");
  one.FixUpTagIDs();
  two.FixUpTagIDs();
  std::atomic<int> wrong{0};
  auto run = [&](TestDriverC& d, SDKTagBaseC* a, SDKTagBaseC* b) {
    for (int i = 0; i < 5000; ++i) {
      if (d.GetTag(0x100) != a || d.GetTag(0x200) != b) ++wrong;
    }
  };
  std::thread t1(run, std::ref(one), &oneA, &oneB);
  std::thread t2(run, std::ref(two), &twoA, &twoB);
  t1.join();
  t2.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
