/*
 * Checks thread objects, their exit codes, ids and priorities, thread-local slots and sleeping, as
 * seen through the Windows-style calls. Most tests start a routine, hold it at an event or create
 * it suspended, look at the handle, then let it run and wait for its end. The release has to come
 * before the infinite wait, or the test would hang. Several tests also use a closed handle or a
 * freed index on purpose to check the failure result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace {

// The event is manual-reset and starts unsignalled. Once set it stays set, so a thread that
// reaches its wait late still gets through. The destructor closes the event, so each test waits
// for its thread before the Gate goes out of scope.
struct Gate {
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ~Gate() { CloseHandle(event); }
};

DWORD WaitThenReturn42(LPVOID gate) {
  WaitForSingleObject(static_cast<Gate*>(gate)->event, INFINITE);
  return 42;
}

TEST(Threads, ExitCodeIsStillActiveUntilTheThreadEnds) {
  Gate gate;
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, WaitThenReturn42, &gate, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(t), id);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  // The gate is still closed, so the routine cannot have returned yet and this check does not
  // depend on timing.
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(gate.event);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_FALSE(GetExitCodeThread(t, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The destructor leaves a mark that outlives the thread's stack, which shows whether local objects
// were destroyed on the way out.
struct Unwound {
  std::atomic<bool>* flag;
  ~Unwound() { *flag = true; }
};

TEST(Threads, ExitThreadEndsWithItsCodeAndUnwinds) {
  // The flag is static because a lambda has to capture nothing to serve as a thread routine. It is
  // set back by hand since a static keeps its value when the test is repeated.
  static std::atomic<bool> unwound;
  unwound = false;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        Unwound guard{&unwound};
        ExitThread(7);
      },
      nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(unwound.load());
  CloseHandle(t);
}

TEST(Threads, SuspendedThreadStartsOnResume) {
  static std::atomic<bool> ran;
  ran = false;
  HANDLE t = CreateThread(
      nullptr, 64 * 1024,
      [](LPVOID) -> DWORD {
        ran = true;
        return 0;
      },
      nullptr, CREATE_SUSPENDED, nullptr);
  // The timeout shows that the thread has not ended, and the flag that it has not even begun.
  EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
  EXPECT_FALSE(ran.load());
  // The result is the suspend count before the call: 1 for a thread created suspended, 0 once it
  // has run. A closed handle gives -1.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(ResumeThread(t), 0u);
  CloseHandle(t);
  EXPECT_EQ(ResumeThread(t), static_cast<DWORD>(-1));
}

TEST(Threads, ObjectOutlivesItsThreadAndTheThreadOutlivesItsHandle) {
  Gate gate;
  HANDLE t = CreateThread(nullptr, 0, WaitThenReturn42, &gate, 0, nullptr);
  HANDLE copy = nullptr;
  // The copy must exist before the first handle is closed, as it is then the only way left to wait
  // for the thread and read its code.
  ASSERT_TRUE(DuplicateHandle(nullptr, t, nullptr, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  CloseHandle(t);  // the thread keeps running
  SetEvent(gate.event);
  EXPECT_EQ(WaitForSingleObject(copy, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(copy, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(copy);
}

TEST(Threads, IdsAreSmallUniqueAndStablePerThread) {
  std::set<DWORD> ids;
  std::mutex lock;
  std::vector<std::thread> threads;
  // Nothing keeps the eight threads alive at the same time. Nine different ids, with the main
  // thread's, therefore also require that an ended thread's id is not handed out again.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      DWORD id = GetCurrentThreadId();
      EXPECT_EQ(GetCurrentThreadId(), id);
      EXPECT_EQ(GetThreadId(GetCurrentThread()), id);
      std::lock_guard<std::mutex> g(lock);
      ids.insert(id);
    });
  }
  for (auto& t : threads) t.join();
  ids.insert(GetCurrentThreadId());
  EXPECT_EQ(ids.size(), 9u);
  for (DWORD id : ids) {
    EXPECT_NE(id, 0u);
    EXPECT_LT(id, 0x10000000u);
  }
}

TEST(Threads, PrioritiesAreRecordedAndChecked) {
  Gate gate;
  HANDLE t = CreateThread(nullptr, 0, WaitThenReturn42, &gate, 0, nullptr);
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
  for (int p : {THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_IDLE,
                THREAD_PRIORITY_LOWEST}) {
    EXPECT_TRUE(SetThreadPriority(t, p));
    EXPECT_EQ(GetThreadPriority(t), p);
  }
  SetLastError(0);
  // 3 is not one of the priority levels. The refused call must leave the last accepted one,
  // THREAD_PRIORITY_LOWEST, in place.
  EXPECT_FALSE(SetThreadPriority(t, 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_LOWEST);
  SetEvent(gate.event);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_ERROR_RETURN);

  // The pseudo handle names the calling thread, whoever started it.
  std::thread([] {
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
  }).join();
  // The other thread raised only itself; the caller's own priority has not moved.
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

TEST(Tls, EachThreadHasItsOwnValue) {
  DWORD index = TlsAlloc();
  ASSERT_NE(index, TLS_OUT_OF_INDEXES);
  int mine = 1;
  EXPECT_TRUE(TlsSetValue(index, &mine));
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([index] {
      // Null is a valid slot value, so TlsGetValue clears the last error on success to set it
      // apart from a failure. The 99 makes that clearing visible.
      SetLastError(99);
      EXPECT_EQ(TlsGetValue(index), nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
      int local = 0;
      TlsSetValue(index, &local);
      // The pause gives the other threads time to store their own addresses, so a slot shared by
      // mistake would show.
      Sleep(5);
      EXPECT_EQ(TlsGetValue(index), &local);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(TlsGetValue(index), &mine);

  // Freeing clears the slot everywhere; a new index starts empty.
  EXPECT_TRUE(TlsFree(index));
  EXPECT_FALSE(TlsFree(index));
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DWORD again = TlsAlloc();
  EXPECT_EQ(TlsGetValue(again), nullptr);
  TlsFree(again);
}

TEST(Tls, RunsOutOfIndexes) {
  std::vector<DWORD> taken;
  DWORD index;
  while ((index = TlsAlloc()) != TLS_OUT_OF_INDEXES) {
    taken.push_back(index);
    // The limit ends the loop if allocation never runs out.
    ASSERT_LT(taken.size(), 100000u);
  }
  EXPECT_GE(taken.size(), static_cast<size_t>(TLS_MINIMUM_AVAILABLE));
  EXPECT_FALSE(TlsSetValue(static_cast<DWORD>(taken.size() + 5000), nullptr));
  // Every index goes back, since later tests in the same process need some too.
  for (DWORD i : taken) TlsFree(i);
}

TEST(Sleep, SleepsAtLeastTheTimeAsked) {
  auto start = std::chrono::steady_clock::now();
  Sleep(20);
  // Only the lower bound is checked, because a busy machine may wake the thread much later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  Sleep(0);
  EXPECT_TRUE(SwitchToThread());
}

}  // namespace
