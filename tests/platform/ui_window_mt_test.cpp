// Windows across threads: SendMessage waits for the owner thread, PostMessage reaches its
// loop, window timers run on the owner's loop and stop with the window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>


#include "platform/errors.h"
#include "platform/threads.h"
#include "platform/ui/window.h"

namespace {

DWORD ThisThread() { return GetCurrentThreadId(); }

std::atomic<DWORD> g_handledOn{0};
std::atomic<int> g_timerTicks{0};
std::atomic<int> g_posted{0};

LRESULT WorkerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_APP:  // answers on the thread that owns the window
      g_handledOn = ThisThread();
      return static_cast<LRESULT>(w * 2);
    case WM_APP + 1:
      ++g_posted;
      return 0;
    case WM_TIMER:
      if (w == 7 && ++g_timerTicks == 3) KillTimer(h, 7);
      return 0;
    case WM_APP + 2:
      // Calls back into the sending thread's window while that thread waits for the answer.
      return SendMessage(reinterpret_cast<HWND>(l), WM_APP, 21, 0) + 1;
  }
  return DefWindowProc(h, m, w, l);
}

// A window on its own thread with a running message loop.
struct WorkerWindow {
  std::thread thread;
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<DWORD> tid{0};
  WorkerWindow() {
    thread = std::thread([this] {
      HWND h = CreateWindowEx(0, "MtWorker", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      tid = ThisThread();
      hwnd = h;
      MSG m;
      while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
      DestroyWindow(h);
    });
    while (!hwnd) std::this_thread::yield();
  }
  ~WorkerWindow() {
    PostThreadMessage(tid, WM_QUIT, 0, 0);
    thread.join();
  }
};

class CrossThread : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASS wc{};
    wc.lpfnWndProc = WorkerProc;
    wc.lpszClassName = "MtWorker";
    RegisterClass(&wc);
  }
};

}  // namespace

TEST_F(CrossThread, SendMessageRunsOnTheOwnerThreadAndReturnsItsAnswer) {
  WorkerWindow w;
  EXPECT_EQ(SendMessage(w.hwnd, WM_APP, 21, 0), 42);
  EXPECT_EQ(g_handledOn.load(), w.tid.load());
  EXPECT_NE(g_handledOn.load(), ThisThread());
  EXPECT_EQ(GetWindowThreadProcessId(w.hwnd, nullptr), w.tid.load());
}

TEST_F(CrossThread, ASenderHandlesMessagesSentBackWhileItWaits) {
  WorkerWindow w;
  HWND mine = CreateWindowEx(0, "MtWorker", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(SendMessage(w.hwnd, WM_APP + 2, 0, reinterpret_cast<LPARAM>(mine)), 43);
  EXPECT_EQ(g_handledOn.load(), ThisThread());  // the inner send ran here
  DestroyWindow(mine);
}

TEST_F(CrossThread, PostedMessagesReachTheOwnersLoop) {
  WorkerWindow w;
  g_posted = 0;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(PostMessage(w.hwnd, WM_APP + 1, 0, 0));
  });
  poster.join();
  SendMessage(w.hwnd, WM_NULL, 0, 0);  // sent messages go first; wait for the posts as well
  for (int i = 0; i < 200 && g_posted < 100; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(g_posted.load(), 100);
}

TEST_F(CrossThread, WindowTimersRunOnTheOwnerThreadOnly) {
  WorkerWindow w;
  g_timerTicks = 0;
  EXPECT_EQ(SetTimer(w.hwnd, 7, 10, nullptr), 0u);  // not from another thread
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The owner thread sets it while handling a message of its own.
  SetWindowLongPtr(w.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_APP + 3) return static_cast<LRESULT>(SetTimer(h, 7, 10, nullptr));
    return WorkerProc(h, m, wp, lp);
  }));
  EXPECT_EQ(SendMessage(w.hwnd, WM_APP + 3, 0, 0), 7);
  for (int i = 0; i < 400 && g_timerTicks < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(g_timerTicks.load(), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(g_timerTicks.load(), 3);  // killed by its handler
}

TEST_F(CrossThread, WindowsOfAnEndedThreadAreGone) {
  HWND h;
  std::thread t([&] {
    h = CreateWindowEx(0, "MtWorker", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  });
  t.join();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(PostMessage(h, WM_APP, 0, 0));
  EXPECT_EQ(SendMessage(h, WM_APP, 1, 0), 0);
}
