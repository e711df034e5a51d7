// Message boxes from worker threads are answered at once and all reach the journal.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/msgbox.h"

namespace {

// Four workers show 50 boxes each, so the trace count and the journal must both end at 200; a lost
// record in either shows as a smaller number.
TEST(MessageBoxThreadsTest, WorkersNeverWait) {
  km::platform::ClearMessageBoxJournal();
  std::atomic<int> traced{0};
  km::platform::SetMessageBoxTraceHook([&](const km::platform::MessageBoxRecord&) { ++traced; });
  // The answer depends on the caption alone, so the worker threads need no shared state here.
  km::platform::SetMessageBoxPolicy([](const km::platform::MessageBoxRecord& box) {
    return box.caption == "retry" ? IDRETRY : IDCANCEL;
  });
  std::vector<std::thread> workers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        int answer =
            MessageBox(nullptr, "SCSI Command Hung", t % 2 ? "retry" : "cancel", MB_RETRYCANCEL);
        if (answer != (t % 2 ? IDRETRY : IDCANCEL)) ++wrong;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(traced.load(), 200);
  EXPECT_EQ(km::platform::MessageBoxJournal().size(), 200u);
  km::platform::SetMessageBoxPolicy(nullptr);
  // The hook holds a reference to the local counter, and no fixture resets it after this test.
  km::platform::SetMessageBoxTraceHook(nullptr);
}

}  // namespace
