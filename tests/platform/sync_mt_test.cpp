/*
 * Exercises the Win32-style waits, events, semaphores, mutexes, named objects, critical sections
 * and interlocked operations with real threads. A small class hierarchy wraps each kind of
 * waitable object behind a handle and a way to signal it, so that the general wait tests can run
 * the same steps over all of them. Tests that need a thread to be blocked first let it announce
 * itself and then sleep briefly, because being inside a wait cannot be observed directly. Most
 * waits that could hang have a time limit, which turns a lost wake-up into a failed check. Threads
 * are joined before the handles they use are closed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops fractions of a millisecond, so 29.9 ms reads as 29.
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// One kind of waitable object: made unsignalled, then signalled from elsewhere.
class Subject {
 public:
  // Subjects are destroyed through a pointer to this base, so the destructor must be virtual.
  virtual ~Subject() = default;
  // The handle stays owned by the subject; callers wait on it but do not close it.
  virtual HANDLE Handle() = 0;
  virtual void Signal() = 0;
};

// With manual TRUE the event stays set after a wait; with FALSE one successful wait resets it.
class EventSubject : public Subject {
 public:
  explicit EventSubject(BOOL manual) : m_h(CreateEvent(nullptr, manual, FALSE, nullptr)) {}
  ~EventSubject() override { CloseHandle(m_h); }
  HANDLE Handle() override { return m_h; }
  void Signal() override { SetEvent(m_h); }

 private:
  HANDLE m_h;
};

// Starts at zero, so a wait blocks until Signal adds the single count it allows.
class SemaphoreSubject : public Subject {
 public:
  SemaphoreSubject() : m_h(CreateSemaphore(nullptr, 0, 1, nullptr)) {}
  ~SemaphoreSubject() override { CloseHandle(m_h); }
  HANDLE Handle() override { return m_h; }
  void Signal() override { ReleaseSemaphore(m_h, 1, nullptr); }

 private:
  HANDLE m_h;
};

// A mutex held by another thread until Signal.
class MutexSubject : public Subject {
 public:
  // The mutex is created unowned and taken by a second thread. If the constructing thread owned
  // it, that thread's own wait would succeed at once, because a mutex is recursive.
  MutexSubject() : m_h(CreateMutex(nullptr, FALSE, nullptr)), m_release(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
    HANDLE taken = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_owner = std::thread([=, this] {
      WaitForSingleObject(m_h, INFINITE);
      SetEvent(taken);
      WaitForSingleObject(m_release, INFINITE);
      ReleaseMutex(m_h);
    });
    // Returns only once the mutex is held; otherwise a test's first wait could take it before the
    // owner thread does.
    WaitForSingleObject(taken, INFINITE);
    CloseHandle(taken);
  }
  // Sets the release event in case Signal was not called, since the join would otherwise never
  // return. The handles are closed after the join because the thread uses both until it ends.
  ~MutexSubject() override {
    SetEvent(m_release);
    m_owner.join();
    CloseHandle(m_release);
    CloseHandle(m_h);
  }
  HANDLE Handle() override { return m_h; }
  // Only asks for the release: the mutex becomes free when the owner thread has woken and let it
  // go, since no other thread may release it.
  void Signal() override { SetEvent(m_release); }

 private:
  HANDLE m_h;
  // Manual reset, so setting it in Signal and again in the destructor does no harm.
  HANDLE m_release;
  std::thread m_owner;
};

// A thread that ends on Signal.
class ThreadSubject : public Subject {
 public:
  ThreadSubject() : m_stop(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
    // The stop event travels as the thread's parameter, because a lambda used as a thread
    // procedure cannot capture. The thread handle becomes signalled when the procedure returns.
    m_h = CreateThread(nullptr, 0, [](LPVOID stop) -> DWORD { return WaitForSingleObject(stop, INFINITE); },
                       m_stop, 0, nullptr);
  }
  // Lets the thread end even without Signal, and waits for it before closing the event it waits
  // on.
  ~ThreadSubject() override {
    SetEvent(m_stop);
    WaitForSingleObject(m_h, INFINITE);
    CloseHandle(m_h);
    CloseHandle(m_stop);
  }
  HANDLE Handle() override { return m_h; }
  void Signal() override { SetEvent(m_stop); }

 private:
  HANDLE m_stop;
  HANDLE m_h;
};

// A child process that ends on Signal (its standard input closes).
class ProcessSubject : public Subject {
 public:
  // Host programs have to be allowed before CreateProcess can start one; the destructor withdraws
  // the permission. The command line is a writable array because CreateProcess takes a non-const
  // pointer.
  ProcessSubject() {
    km::platform::AllowHostPrograms(true);
    char cmd[] = "sleep 30";
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcess("/bin/sleep", cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    m_pi = pi;
  }
  // Does not end the child itself: without an earlier Signal this waits until the sleep of 30
  // seconds runs out.
  ~ProcessSubject() override {
    WaitForSingleObject(m_pi.hProcess, INFINITE);
    CloseHandle(m_pi.hThread);
    CloseHandle(m_pi.hProcess);
    km::platform::AllowHostPrograms(false);
  }
  HANDLE Handle() override { return m_pi.hProcess; }
  // Ends the child at once with exit code 7, which signals its process handle.
  void Signal() override { TerminateProcess(m_pi.hProcess, 7); }

 private:
  PROCESS_INFORMATION m_pi{};
};

// Holds a factory rather than an object, so each test gets a fresh, unsignalled subject.
struct Kind {
  const char* name;
  std::function<std::unique_ptr<Subject>()> make;
};

// The tests compare the name "mutex" to decide whether to release, so that string has to change in
// both places.
const Kind kKinds[] = {
    {"manual event", [] { return std::make_unique<EventSubject>(TRUE); }},
    {"auto event", [] { return std::make_unique<EventSubject>(FALSE); }},
    {"semaphore", [] { return std::make_unique<SemaphoreSubject>(); }},
    {"mutex", [] { return std::make_unique<MutexSubject>(); }},
    {"thread", [] { return std::make_unique<ThreadSubject>(); }},
    {"process", [] { return std::make_unique<ProcessSubject>(); }},
};

TEST(Waits, EveryWaitableTimesOutThenWakesWhenSignalled) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    auto subject = kind.make();
    HANDLE h = subject->Handle();
    ASSERT_NE(h, nullptr);
    // A timeout of zero only polls the state and does not block.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(h, 30), WAIT_TIMEOUT);
    // One millisecond of slack, as the elapsed time is rounded down.
    EXPECT_GE(ElapsedMs(start), 29);

    // The delay gives the main thread time to block first, so that a real wake-up is tested and
    // not just a state already set.
    std::thread signaller([&] {
      Sleep(20);
      subject->Signal();
    });
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    signaller.join();
    // The successful wait made this thread the owner, so it has to give the mutex back.
    if (std::string(kind.name) == "mutex") ReleaseMutex(h);
  }
}

// A signal wakes the threads waiting on that object, wherever it stands in their list.
TEST(Waits, ASignalWakesAWaitOnSeveralObjectsWhateverTheKind) {
  // Never set, so the waits below can only end through the second handle, at index 1.
  HANDLE quiet = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    auto subject = kind.make();
    HANDLE both[] = {quiet, subject->Handle()};
    std::thread signaller([&] {
      Sleep(20);
      subject->Signal();
    });
    // The limit makes a missed wake-up fail with a timeout instead of hanging the run.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0 + 1);
    signaller.join();
    if (std::string(kind.name) == "mutex") ReleaseMutex(subject->Handle());
  }
  CloseHandle(quiet);
}

TEST(Waits, BadHandlesFail) {
  HANDLE bogus = reinterpret_cast<HANDLE>(uintptr_t{0x7FF0});
  // Cleared first, so an old error code cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  HANDLE e = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  HANDLE two[] = {e, bogus};
  // The event at index 0 is set, yet the call fails as a whole: one bad handle spoils the list
  // even if another could satisfy the wait.
  EXPECT_EQ(WaitForMultipleObjects(2, two, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  HANDLE same[] = {e, e};
  // Wait-all refuses the same handle twice, even though the event is set and manual.
  EXPECT_EQ(WaitForMultipleObjects(2, same, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // An empty list is an invalid parameter too, not a timeout.
  EXPECT_EQ(WaitForMultipleObjects(0, same, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A closed handle is no longer waitable, even though a wait elsewhere could still hold it.
  CloseHandle(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Events, AutoResetReleasesOneWaiterManualResetReleasesAll) {
  for (BOOL manual : {FALSE, TRUE}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    HANDLE e = CreateEvent(nullptr, manual, FALSE, nullptr);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
      waiters.emplace_back([&] {
        // The limit lets the two threads that an auto-reset event leaves waiting finish, so that
        // the joins return.
        if (WaitForSingleObject(e, 300) == WAIT_OBJECT_0) ++released;
      });
    }
    Sleep(30);
    SetEvent(e);
    for (auto& w : waiters) w.join();
    EXPECT_EQ(released.load(), manual ? 3 : 1);
    // The manual event is still set, while the auto-reset one spent its signal on the waiter it
    // released.
    EXPECT_EQ(WaitForSingleObject(e, 0), manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
  }
}

TEST(Events, PulseReleasesOnlyCurrentWaitersAndLeavesTheEventReset) {
  for (BOOL manual : {FALSE, TRUE}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    HANDLE e = CreateEvent(nullptr, manual, FALSE, nullptr);
    EXPECT_TRUE(PulseEvent(e));  // nobody waits: nothing happens
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);

    std::atomic<int> waiting{0}, released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
      waiters.emplace_back([&] {
        // Counted just before the wait, so the total shows that the threads are about to block,
        // not that they have. The longer sleep below covers the gap; a pulse sent too early would
        // be lost to them.
        ++waiting;
        if (WaitForSingleObject(e, 1000) == WAIT_OBJECT_0) ++released;
      });
    }
    while (waiting.load() < 2) Sleep(1);
    Sleep(100);  // both are inside the wait
    PulseEvent(e);
    for (auto& w : waiters) w.join();
    // With auto reset the pulse releases one thread and the other times out after a second.
    EXPECT_EQ(released.load(), manual ? 2 : 1);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
  }
}

// Each kind's functions take only handles of that kind; every kind is waitable.
TEST(Waits, HandlesOfAnotherKindAreRefusedAndEveryKindIsWaitable) {
  HANDLE event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  HANDLE semaphore = CreateSemaphore(nullptr, 1, 2, nullptr);
  HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 5; }, nullptr, 0, nullptr);
  // These waits also change state: the semaphore drops from 1 to 0 and the mutex becomes owned by
  // this thread. The thread's handle is signalled once it has ended.
  for (HANDLE h : {event, semaphore, mutex, thread}) EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  ReleaseMutex(mutex);
  struct Case {
    const char* name;
    std::function<BOOL()> call;
  };
  DWORD code = 0;
  // The calls are wrapped so that each runs in the loop, after the last error has been cleared.
  const Case cases[] = {
      {"SetEvent on a semaphore", [&] { return SetEvent(semaphore); }},
      {"ResetEvent on a mutex", [&] { return ResetEvent(mutex); }},
      {"PulseEvent on a thread", [&] { return PulseEvent(thread); }},
      {"ReleaseSemaphore on an event", [&] { return ReleaseSemaphore(event, 1, nullptr); }},
      {"ReleaseMutex on a semaphore", [&] { return ReleaseMutex(semaphore); }},
      {"GetExitCodeThread on an event", [&] { return GetExitCodeThread(event, &code); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 5u);
  // The state of the objects is as it was.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  // The wait above took the only count, so a timeout shows that none of the refused calls added
  // one.
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  for (HANDLE h : {event, semaphore, mutex, thread}) CloseHandle(h);
}

// One change may release more waiters than the waker keeps to wake after it lets the lock go:
// every one of them wakes, however many.
TEST(Waits, OneChangeWakesEveryWaiterItReleasesHoweverMany) {
  constexpr int kWaiters = 9;
  struct Case {
    const char* name;
    std::function<HANDLE()> make;
    std::function<void(HANDLE)> release;
  };
  const Case cases[] = {
      {"manual event set", [] { return CreateEvent(nullptr, TRUE, FALSE, nullptr); },
       [](HANDLE h) { SetEvent(h); }},
      {"manual event pulsed", [] { return CreateEvent(nullptr, TRUE, FALSE, nullptr); },
       [](HANDLE h) { PulseEvent(h); }},
      {"semaphore released by all", [] { return CreateSemaphore(nullptr, 0, kWaiters, nullptr); },
       [](HANDLE h) { ReleaseSemaphore(h, kWaiters, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE h = c.make();
    std::atomic<int> waiting{0}, released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
      waiters.emplace_back([&] {
        // As in the pulse test, this marks a thread about to wait; the pulsed case depends on the
        // sleep that follows.
        ++waiting;
        if (WaitForSingleObject(h, 5000) == WAIT_OBJECT_0) ++released;
      });
    }
    while (waiting.load() < kWaiters) Sleep(1);
    Sleep(100);  // all are inside the wait
    auto start = Clock::now();
    c.release(h);
    for (auto& w : waiters) w.join();
    EXPECT_EQ(released.load(), kWaiters);
    // Well below the 5000 ms limit of the waits, so the threads were woken by the change and did
    // not just run out their time.
    EXPECT_LT(ElapsedMs(start), 2500);
    CloseHandle(h);
  }
}

// Waits that time out while the object is set and reset around them: a waiter may leave just as
// a change is about to wake it (ASan reports a wake-up that reaches a wait already gone).
TEST(Waits, ShortWaitsRacingSignalsEndCleanly) {
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // The maximum is set high so that releases in the loop do not run into it.
  HANDLE s = CreateSemaphore(nullptr, 0, 1000000, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> taken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value, because the loop variable changes while the threads run.
    waiters.emplace_back([&, i] {
      HANDLE both[] = {e, s};
      while (!stop.load()) {
        // Odd threads wait on the event alone and even ones on either object. The 1 ms limit makes
        // timeouts fall often in the middle of a signal.
        DWORD r = i % 2 ? WaitForSingleObject(e, 1) : WaitForMultipleObjects(2, both, FALSE, 1);
        if (r != WAIT_TIMEOUT) ++taken;
      }
    });
  }
  auto start = Clock::now();
  int signals = 0;
  while (ElapsedMs(start) < 200) {
    // Set and reset back to back leave only a short moment in which a waiter can take the event.
    SetEvent(e);
    ResetEvent(e);
    ReleaseSemaphore(s, 1, nullptr);
    ++signals;
  }
  stop = true;
  for (auto& w : waiters) w.join();
  // Every release of the semaphore is taken once: by a waiter, or now.
  int left = 0;
  while (WaitForSingleObject(s, 0) == WAIT_OBJECT_0) ++left;
  // The semaphore gave signals - left of the successes and the event the rest, at most one per
  // SetEvent. With 100 signals, 10 left and 130 taken, the semaphore accounts for 90 and the event
  // for 40.
  EXPECT_LE(taken.load() - (signals - left), signals);
  // Fails if a count vanished without any waiter having received it.
  EXPECT_GE(taken.load(), signals - left);
  CloseHandle(s);
  CloseHandle(e);
}

TEST(Semaphores, CountsAndRefusesPostsBeyondTheMaximum) {
  HANDLE s = CreateSemaphore(nullptr, 1, 3, nullptr);
  LONG previous = -1;
  // The previous count is reported, so 1 comes back while the count rises to its maximum of 3.
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 1);
  SetLastError(0);
  // A fourth count would exceed the maximum, so the release is refused and the count stays at 3,
  // as the three waits below confirm.
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(previous, 1);  // untouched
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 0);
  CloseHandle(s);

  struct Bad {
    // In turn: a maximum of zero, a negative start, and a start above the maximum.
    LONG initial, maximum;
  } bad[] = {{0, 0}, {-1, 1}, {2, 1}};
  for (const auto& b : bad) {
    SetLastError(0);
    EXPECT_EQ(CreateSemaphore(nullptr, b.initial, b.maximum, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(Semaphores, ProducerBlocksUntilTheConsumerReleases) {
  // The scan-ahead pattern: the producer takes one count per page and stops at the limit.
  HANDLE s = CreateSemaphore(nullptr, 1, 2, nullptr);
  std::atomic<int> produced{0};
  std::thread producer([&] {
    for (int i = 0; i < 4; ++i) {
      // The starting count of 1 lets the first page through; the second blocks here.
      WaitForSingleObject(s, INFINITE);
      ++produced;
    }
  });
  while (produced.load() < 1) Sleep(1);
  // Gives the producer time to overrun, if it could, before the count is checked.
  Sleep(30);
  EXPECT_EQ(produced.load(), 1);
  // Two counts let pages two and three through, and the producer blocks again before the fourth.
  ReleaseSemaphore(s, 2, nullptr);
  while (produced.load() < 3) Sleep(1);
  ReleaseSemaphore(s, 1, nullptr);
  producer.join();
  EXPECT_EQ(produced.load(), 4);
  CloseHandle(s);
}

TEST(Mutexes, AreRecursiveAndOnlyTheOwnerReleases) {
  // TRUE makes the creating thread the owner at once, so the wait below adds a second level.
  HANDLE m = CreateMutex(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // second level
  std::thread other([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    SetLastError(0);
    // Only the owner may release, and a refused release leaves both levels in place.
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  });
  other.join();
  EXPECT_TRUE(ReleaseMutex(m));
  // One release of two has been made, so other threads are still shut out.
  std::thread stillHeld([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT); });
  stillHeld.join();
  EXPECT_TRUE(ReleaseMutex(m));
  // Both levels are gone, so even the former owner is now refused.
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  std::thread free([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
  });
  free.join();
  CloseHandle(m);
}

TEST(Mutexes, AreAbandonedWhenTheOwnerThreadEnds) {
  HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
  // The thread ends while holding the mutex, which is what marks it abandoned.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));  // the new owner holds it normally
  // The abandoned state is reported once: this wait, one level deeper, succeeds normally once the
  // mutex has been released and taken again.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ReleaseMutex(m);

  // Also for a thread made by CreateThread, and reported at its index in a multiple wait.
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(p, 0); }, m, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[] = {e, m};
  // The abandoned mutex is at index 1, which is added to the base code just as for a normal
  // signal.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED_0 + 1);
  ReleaseMutex(m);
  CloseHandle(e);
  CloseHandle(t);
  CloseHandle(m);
}

TEST(Mutexes, WaitingThreadTakesOverWhenTheOwnerEnds) {
  HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
  HANDLE taken = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    WaitForSingleObject(m, INFINITE);
    SetEvent(taken);
    // Keeps the mutex held for a while, so the main thread is probably blocked when the owner
    // ends.
    Sleep(30);
  });
  WaitForSingleObject(taken, INFINITE);
  // The thread ends without releasing, so its end has to wake this wait and hand over the mutex as
  // abandoned.
  EXPECT_EQ(WaitForSingleObject(m, 2000), WAIT_ABANDONED);
  owner.join();
  ReleaseMutex(m);
  CloseHandle(taken);
  CloseHandle(m);
}

TEST(WaitMultiple, AnyReportsTheLowestSignalledIndexAllTakesEverything) {
  HANDLE a = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  HANDLE s = CreateSemaphore(nullptr, 1, 1, nullptr);
  HANDLE all[] = {a, b, s};

  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);  // takes b only
  // The first wait reset b, so the next signalled object is the semaphore at index 2; taking its
  // count leaves nothing for the third wait.
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);

  SetEvent(b);
  ReleaseSemaphore(s, 1, nullptr);
  // Wait-all with one object missing takes nothing.
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 20), WAIT_TIMEOUT);
  // b can still be taken, so the failed wait-all did not consume it. That check resets b, hence
  // the SetEvent after it.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  SetEvent(b);

  // Supplies the one missing object while the wait-all is already under way.
  std::thread late([&] {
    Sleep(20);
    SetEvent(a);
  });
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 2000), WAIT_OBJECT_0);
  late.join();
  // The successful wait-all consumed all three: both events are reset and the semaphore is back at
  // zero.
  for (HANDLE h : all) EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  for (HANDLE h : all) CloseHandle(h);
}

TEST(WaitMultiple, WaitAllWithAMutexTakesItOnlyWithTheRest) {
  HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[] = {m, e};
  std::thread waiter([&] {
    // Takes ownership only when the event is set as well, and then has to release the mutex like
    // any other owner.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 2000), WAIT_OBJECT_0);
    ReleaseMutex(m);
  });
  Sleep(20);
  // While the waiter waits for the event, the mutex stays free for others.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ReleaseMutex(m);
  // Set after the mutex has been given back, so the waiter finds both objects available together.
  SetEvent(e);
  waiter.join();
  CloseHandle(e);
  CloseHandle(m);
}

TEST(SignalAndWait, SignalsOneObjectAndWaitsOnAnother) {
  HANDLE go = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::thread worker([&] {
    WaitForSingleObject(go, INFINITE);
    SetEvent(done);
  });
  // go is set first, which lets the worker run and set done, the object this call waits on.
  EXPECT_EQ(SignalObjectAndWait(go, done, 2000, FALSE), WAIT_OBJECT_0);
  worker.join();
  HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
  // Signalling a mutex means releasing it, and this thread does not own it, so the call fails
  // before any wait.
  EXPECT_EQ(SignalObjectAndWait(m, done, 0, FALSE), WAIT_FAILED);  // not the owner
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  for (HANDLE h : {go, done, m}) CloseHandle(h);
}

TEST(NamedObjects, ShareOneObjectPerNameWithinTheProcess) {
  // An arbitrary value, to show that creating a new named object resets the last error to success.
  SetLastError(1234);
  HANDLE a = CreateEvent(nullptr, TRUE, FALSE, "ScanStarted");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateEvent(nullptr, FALSE, TRUE, "ScanStarted");  // flags of the existing one win
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_NE(b, nullptr);
  // The two handles differ but lead to one object, so setting b below also satisfies waits on a
  // and c.
  EXPECT_NE(a, b);
  HANDLE c = OpenEvent(EVENT_ALL_ACCESS, FALSE, "ScanStarted");
  ASSERT_NE(c, nullptr);
  SetEvent(b);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);  // manual reset: still set

  EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, "scanstarted"), nullptr);  // case matters
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Names are shared by events and semaphores, so a name in use by the other kind is refused.
  EXPECT_EQ(CreateSemaphore(nullptr, 0, 1, "ScanStarted"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  for (HANDLE h : {a, b, c}) CloseHandle(h);
  EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, "ScanStarted"), nullptr);  // gone with the last handle
  // With the event gone, the same name can serve a different kind of object.
  HANDLE s = CreateSemaphore(nullptr, 0, 1, "ScanStarted");
  EXPECT_NE(s, nullptr);
  HANDLE s2 = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, "ScanStarted");
  EXPECT_TRUE(ReleaseSemaphore(s2, 1, nullptr));
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  CloseHandle(s2);
  CloseHandle(s);
}

TEST(CriticalSections, AreReentrantAndExcludeOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The thread already inside may enter again, and each entry needs its own leave.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  std::thread([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
  LeaveCriticalSection(&cs);
  // One of two entries has been left, so the section is still closed to others.
  std::thread([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
  LeaveCriticalSection(&cs);

  long counter = 0;  // guarded by cs
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        EnterCriticalSection(&cs);
        // Entered twice on purpose: the inner leave must not open the section to the other
        // threads.
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  // Four threads add 2000 each; a lost update would make the total smaller.
  EXPECT_EQ(counter, 8000);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, OperationsAreAtomicUnderContention) {
  volatile LONG counter = 0;
  volatile LONG sum = 0;
  volatile LONG owner = 0;
  std::atomic<int> exclusive{0}, maxInside{0};
  std::vector<std::thread> threads;
  // Numbered from 1, because 0 in owner means that the lock is free.
  for (int t = 1; t <= 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5000; ++i) {
        // Each pass adds one in the end, up, down and up again, so four threads of 5000 passes
        // give 20000; sum gains 2 a pass and reaches 40000.
        InterlockedIncrement(&counter);
        InterlockedDecrement(&counter);
        InterlockedIncrement(&counter);
        InterlockedExchangeAdd(&sum, 2);
        // A spin lock from compare-exchange and exchange.
        while (InterlockedCompareExchange(&owner, t, 0) != 0) SwitchToThread();
        // Counts the threads inside the lock; a second one at the same time would make this 2 and
        // show up in maxInside.
        int inside = ++exclusive;
        maxInside = std::max(maxInside.load(), inside);
        --exclusive;
        // Frees the lock and checks that the old value was this thread's number, so nobody took it
        // over meanwhile.
        EXPECT_EQ(InterlockedExchange(&owner, 0), t);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
  EXPECT_EQ(sum, 40000);
  EXPECT_EQ(maxInside.load(), 1);

  volatile LONG v = 5;
  // The cases run in order, each starting from the value the last one left: 5, 6, 5, 9, 12, 12, 1.
  // Increment and decrement return the new value, the others the old one, and the exchange
  // compared with 11 changes nothing because v is 12.
  struct Case {
    LONG result, after;
    std::function<LONG()> op;
  } cases[] = {
      {6, 6, [&] { return InterlockedIncrement(&v); }},
      {5, 5, [&] { return InterlockedDecrement(&v); }},
      {5, 9, [&] { return InterlockedExchange(&v, 9); }},
      {9, 12, [&] { return InterlockedExchangeAdd(&v, 3); }},
      {12, 12, [&] { return InterlockedCompareExchange(&v, 1, 11); }},
      {12, 1, [&] { return InterlockedCompareExchange(&v, 1, 12); }},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.op(), c.result);
    EXPECT_EQ(v, c.after);
  }
  // Incrementing the largest value wraps round to the smallest.
  volatile LONG wrap = INT32_MAX;
  EXPECT_EQ(InterlockedIncrement(&wrap), INT32_MIN);
}

}  // namespace
