// Thread message queues: cross-thread posting, order, quit, filters and thread timers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>


#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/threads.h"

namespace {

// The calling thread's id as the queues know it (the kernel's thread id).
DWORD TestThreadId() { return GetCurrentThreadId(); }

// As a window filter, -1 selects only messages that belong to no window, while a null filter takes
// those of windows too.
const HWND kThreadMessages = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// Runs a message loop on its own thread and records every message up to WM_QUIT.
class LoopThread {
 public:
  // Returns only once the thread has made its queue and published its id, so a test may post to
  // Tid() straight away.
  LoopThread() {
    m_thread = std::thread([this] {
      MSG m;
      PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
      m_tid.store(TestThreadId());
      // GetMessage gives 0 for WM_QUIT and -1 for an error, and both end the loop. The result is
      // kept so that a test can tell them apart; the WM_QUIT itself is not recorded.
      BOOL r;
      while ((r = GetMessage(&m, nullptr, 0, 0)) > 0) m_seen.push_back(m);
      m_result = r;
      // After a normal end, m still holds the WM_QUIT, whose wParam is the exit code.
      m_quitCode = static_cast<int>(m.wParam);
    });
    while (m_tid.load() == 0) std::this_thread::yield();
  }
  DWORD Tid() const { return m_tid.load(); }
  // Returns only after the loop has ended, so a WM_QUIT must be posted first. The fields below are
  // not synchronised; the join is what makes them readable from the test's thread.
  void Join() { m_thread.join(); }
  const std::vector<MSG>& Seen() const { return m_seen; }  // after Join
  BOOL Result() const { return m_result; }
  int QuitCode() const { return m_quitCode; }

 private:
  // 0 means that the thread is not ready yet.
  std::atomic<DWORD> m_tid{0};
  // Started in the constructor's body, when the members declared after it are already initialised;
  // starting it in an initialiser would let the loop run before they are.
  std::thread m_thread;
  std::vector<MSG> m_seen;
  BOOL m_result = 1;
  int m_quitCode = 0;
};

}  // namespace

TEST(MessageQueue, PostedMessagesArriveInOrderThenQuit) {
  LoopThread loop;
  // Each message carries its number three times. The negated lParam also checks that the sign
  // survives: number 49 must arrive with -49.
  for (UINT i = 0; i < 50; ++i) ASSERT_TRUE(PostThreadMessage(loop.Tid(), WM_APP + i, i, -static_cast<LPARAM>(i)));
  ASSERT_TRUE(PostThreadMessage(loop.Tid(), WM_QUIT, 7, 0));  // a posted WM_QUIT also ends the loop
  loop.Join();
  ASSERT_EQ(loop.Seen().size(), 50u);
  for (UINT i = 0; i < 50; ++i) {
    EXPECT_EQ(loop.Seen()[i].message, WM_APP + i);
    EXPECT_EQ(loop.Seen()[i].wParam, i);
    EXPECT_EQ(loop.Seen()[i].lParam, -static_cast<LPARAM>(i));
    EXPECT_EQ(loop.Seen()[i].hwnd, nullptr);
  }
  EXPECT_EQ(loop.Result(), 0);
  EXPECT_EQ(loop.QuitCode(), 7);
}

TEST(MessageQueue, ConcurrentPostersKeepTheirOwnOrder) {
  LoopThread loop;
  const int kPosters = 4, kEach = 200;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p)
    posters.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) PostThreadMessage(loop.Tid(), WM_USER + 1, static_cast<WPARAM>(p), i);
    });
  for (auto& t : posters) t.join();
  // Posted only after every poster has been joined, so it stands behind all 800 messages; any
  // earlier and it would end the loop with some of them unread.
  PostThreadMessage(loop.Tid(), WM_QUIT, 0, 0);
  loop.Join();
  ASSERT_EQ(loop.Seen().size(), static_cast<size_t>(kPosters * kEach));
  // next[p] is the number expected next from poster p. The four streams may interleave freely, but
  // a lost, doubled or swapped message within one stream breaks the match.
  std::vector<LPARAM> next(kPosters, 0);
  for (const MSG& m : loop.Seen()) EXPECT_EQ(m.lParam, next[m.wParam]++);
}

TEST(MessageQueue, PostQuitMessageComesAfterPostedMessages) {
  // Unlike a WM_QUIT sent with PostThreadMessage, which keeps its place in the queue, this one is
  // held back until the posted messages are gone: WM_APP is posted later but read first.
  PostQuitMessage(3);
  PostThreadMessage(TestThreadId(), WM_APP, 1, 0);
  MSG m;
  EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP));
  // Peeking leaves the quit in place; taking it clears it.
  EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.wParam, 3u);
  // The quit must be gone, also because later tests read the queue of this same thread.
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, FiltersSelectByNumberAndTakeQuitAlways) {
  for (UINT msg : {WM_USER + 5u, WM_APP + 1u, WM_USER + 9u}) PostThreadMessage(TestThreadId(), msg, 0, 0);
  MSG m;
  // Both ends of a range are included, and 6 to 8 falls just between the waiting 5 and 9.
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_USER + 6, WM_USER + 8, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&m, kThreadMessages, WM_APP, WM_APP + 10, PM_REMOVE));
  EXPECT_EQ(m.message, WM_APP + 1u);
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 9u);
  // The quit passes a filter that does not include it, even though WM_USER + 5 is still waiting
  // unread.
  PostQuitMessage(0);
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  // 0 and 0 mean no filter, so the message that the earlier reads passed over comes out now.
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 5u);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, BadArgumentsAndUnknownThreads) {
  EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);
  MSG m;
  // An error is -1, not 0, so a loop that tests only for nonzero would not stop on it.
  EXPECT_EQ(GetMessage(&m, reinterpret_cast<HWND>(0x7777), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0u, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x7777), WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(MessageQueue, PostsReachALiveThreadBeforeItsFirstQueueCallAndFailAfterItEnds) {
  std::atomic<DWORD> tid{0};
  // Holds the thread back from its first queue call until the post has been made, so the message
  // has to wait for a thread that has not yet read any.
  std::atomic<bool> go{false};
  MSG got{};
  std::thread t([&] {
    tid = TestThreadId();
    while (!go) std::this_thread::yield();
    GetMessage(&got, nullptr, 0, 0);
  });
  while (!tid) std::this_thread::yield();
  EXPECT_TRUE(PostThreadMessage(tid, WM_APP + 3, 9, 0));
  go = true;
  t.join();
  EXPECT_EQ(got.message, WM_APP + 3u);
  EXPECT_EQ(got.wParam, 9u);
  SetLastError(0);
  // The thread has been joined, so its id no longer names a live thread and the post must fail
  // rather than go to a queue nobody reads.
  EXPECT_FALSE(PostThreadMessage(tid, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

// A thread that did nothing but ask for its id: the id ends with the thread.
TEST(MessageQueue, PostsFailToAThreadThatOnlyAskedForItsIdOnceItEnds) {
  // Needs no atomic, as it is read only after the join.
  DWORD tid = 0;
  std::thread t([&] { tid = GetCurrentThreadId(); });
  t.join();
  ASSERT_NE(tid, 0u);
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessage(tid, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST(MessageQueue, PostMessageWithoutWindowIsAThreadMessage) {
  // With a null window the message goes to the calling thread's own queue.
  EXPECT_TRUE(PostMessage(nullptr, WM_APP + 2, 1, 2));
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, kThreadMessages, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_APP + 2u);
  EXPECT_EQ(m.hwnd, nullptr);
}

TEST(MessageQueue, QueueStatusReportsWhatIsWaitingAndWhatIsNew) {
  MSG m;
  // Empties what earlier tests may have left on this thread, since the status checks below need an
  // empty queue.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  // Reading the status also clears the "new" marks, so this first result is thrown away.
  GetQueueStatus(QS_ALLINPUT);
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);
  PostThreadMessage(TestThreadId(), WM_APP, 0, 0);
  // The high word tells what is waiting, the low word what has arrived since the last call. The
  // second read therefore keeps only the high word, as the message is still there.
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), static_cast<DWORD>((QS_POSTMESSAGE << 16) | QS_POSTMESSAGE));
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), static_cast<DWORD>(QS_POSTMESSAGE << 16));  // no longer new
  EXPECT_EQ(GetQueueStatus(QS_TIMER), 0u);
  PeekMessage(&m, nullptr, 0, 0, PM_REMOVE);
}

namespace timers {

std::vector<std::pair<UINT_PTR, UINT>> g_calls;  // (id, message) per TIMERPROC call
void CALLBACK_Record(HWND, UINT msg, UINT_PTR id, DWORD) { g_calls.emplace_back(id, msg); }

}  // namespace timers

TEST(ThreadTimers, FireThroughTheLoopAndCallTheirProcedure) {
  timers::g_calls.clear();
  // Without a window the id asked for is not used; the timer gets a fresh one, which the messages
  // carry in wParam.
  UINT_PTR id = SetTimer(nullptr, 0, 15, timers::CALLBACK_Record);
  ASSERT_NE(id, 0u);
  int fired = 0;
  MSG m;
  while (fired < 3 && GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.message != WM_TIMER) continue;
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.wParam, id);
    EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&timers::CALLBACK_Record));
    // There is no window to receive the message, so dispatching it calls the procedure carried in
    // lParam. Without this call g_calls would stay empty.
    DispatchMessage(&m);
    ++fired;
  }
  ASSERT_EQ(timers::g_calls.size(), 3u);
  EXPECT_EQ(timers::g_calls[0], std::make_pair(id, static_cast<UINT>(WM_TIMER)));
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_FALSE(KillTimer(nullptr, id));
  // Longer than two 15 ms periods, so a timer that survived KillTimer would have left a message.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST(ThreadTimers, DueTimersCoalesceAndComeAfterPostedMessages) {
  // A long period, so that no new period ends between the reads below even on a busy machine.
  UINT_PTR id = SetTimer(nullptr, 0, 200, nullptr);
  // Four whole periods of 200 ms fit into 900 ms, yet they leave a single WM_TIMER. It comes after
  // WM_APP although it was due long before that was posted.
  std::this_thread::sleep_for(std::chrono::milliseconds(900));  // several periods pass
  PostThreadMessage(TestThreadId(), WM_APP, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP));
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.lParam, 0);
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));  // one pending, not six
  KillTimer(nullptr, id);
}

TEST(ThreadTimers, SettingAnExistingIdReplacesItAndOtherIdsAreFresh) {
  UINT_PTR a = SetTimer(nullptr, 0, 1000, nullptr);
  UINT_PTR b = SetTimer(nullptr, 0, 1000, nullptr);
  EXPECT_NE(a, b);
  // An id that this thread already uses keeps its number and takes the new period, so a fires
  // after 10 ms, well ahead of b at 1000 ms.
  EXPECT_EQ(SetTimer(nullptr, a, 10, nullptr), a);  // now fires soon
  MSG m;
  ASSERT_EQ(GetMessage(&m, nullptr, WM_TIMER, WM_TIMER), 1);
  EXPECT_EQ(m.wParam, a);
  UINT_PTR c = SetTimer(nullptr, 0x5000, 1000, nullptr);  // an unknown id is not taken over
  EXPECT_NE(c, 0x5000u);
  for (UINT_PTR id : {a, b, c}) EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST(ThreadTimers, EachThreadGetsItsOwnTimers) {
  std::atomic<int> otherFired{0};
  std::thread t([&] {
    // Timers belong to the thread that sets them, so the same thread must read their messages and
    // kill them.
    UINT_PTR id = SetTimer(nullptr, 0, 10, nullptr);
    MSG m;
    while (otherFired < 2 && GetMessage(&m, nullptr, 0, 0) > 0)
      if (m.message == WM_TIMER && m.wParam == id) ++otherFired;
    KillTimer(nullptr, id);
  });
  t.join();
  EXPECT_EQ(otherFired, 2);
  MSG m;
  // Nothing of the other thread's timer may show up in this thread's queue.
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}
