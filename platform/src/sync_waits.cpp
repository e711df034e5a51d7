// The wait functions: every waiter checks its objects under WaitLock() and sleeps on its own
// condition variable, which a change of one of its objects (WakeWaitersLocked) signals; under a
// ChangeLock, once the lock is released.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <vector>

#include "platform/errors.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "sync_internal.h"

namespace km::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiter looks again at objects that change outside this process.
constexpr auto kPollInterval = std::chrono::milliseconds(2);
constexpr DWORD kPending = 0xFFFFFFFEu;

// The calling thread's condition variable, which each of its waits sleeps on in turn (a thread
// waits in one wait at a time). It is shared: a ChangeLock may signal it after the wait it meant
// has ended, even after the thread has, and the thread's next wait takes that as a spurious
// wake-up.
const std::shared_ptr<std::condition_variable>& ThreadChanged() {
  thread_local const auto changed = std::make_shared<std::condition_variable>();
  return changed;
}

// A thread blocked in WaitForWaitables; PulseEvent completes waits through it. Lives on the
// waiting thread's stack and is listed (WaitLock held) only while the thread sleeps.
struct Waiter {
  Waiter(const std::shared_ptr<Waitable>* o, DWORD n, bool all, DWORD id)
      : objects(o), count(n), waitAll(all), threadId(id), changed(ThreadChanged()) {}

  const std::shared_ptr<Waitable>* const objects;
  const DWORD count;
  const bool waitAll;
  const DWORD threadId;
  DWORD result = kPending;
  DWORD pulsed = kPending;  // index of an event pulsed during a wait-all
  const std::shared_ptr<std::condition_variable>& changed;  // the thread's (ThreadChanged)

  // The index of `object` among the waited objects, or count.
  DWORD IndexOf(const Waitable* object) const {
    DWORD i = 0;
    while (i < count && objects[i].get() != object) ++i;
    return i;
  }
};

struct WaitState {
  std::mutex lock;
  std::vector<Waiter*> waiters;  // in the order they started waiting
};

WaitState& WaitsData() {
  static WaitState* state = new WaitState;  // lives until exit; threads may wait late
  return *state;
}

// Takes every object for a wait-all whose objects are all signalled. Returns the wait result, or
// kPending when something outside the process held one of them (everything given back).
DWORD TakeAllLocked(const std::shared_ptr<Waitable>* objects, DWORD count, DWORD threadId,
                    const Waitable* alreadyTaken) {
  DWORD result = WAIT_OBJECT_0;
  for (DWORD i = 0; i < count; ++i) {
    if (objects[i].get() == alreadyTaken) continue;
    auto take = objects[i]->TakeLocked(threadId);
    if (take == Waitable::Take::Busy) {
      for (DWORD j = i; j-- > 0;) {
        if (objects[j].get() != alreadyTaken) objects[j]->UndoTakeLocked(threadId);
      }
      return kPending;
    }
    if (take == Waitable::Take::Abandoned && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
  }
  return result;
}

// One look at the objects: the wait result when the wait is satisfied, else kPending.
DWORD TryWaitLocked(const std::shared_ptr<Waitable>* objects, DWORD count, bool waitAll,
                    DWORD threadId) {
  if (!waitAll) {
    for (DWORD i = 0; i < count; ++i) {
      if (!objects[i]->IsSignaledLocked(threadId)) continue;
      switch (objects[i]->TakeLocked(threadId)) {
        case Waitable::Take::Acquired: return WAIT_OBJECT_0 + i;
        case Waitable::Take::Abandoned: return WAIT_ABANDONED_0 + i;
        case Waitable::Take::Busy: break;
      }
    }
    return kPending;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (!objects[i]->IsSignaledLocked(threadId)) return kPending;
  }
  return TakeAllLocked(objects, count, threadId, nullptr);
}

// The ChangeLock the calling thread holds, if any.
thread_local internal::ChangeLock* t_change = nullptr;

// Wakes a listed waiter: when the calling thread's ChangeLock releases WaitLock(), or now.
void WakeLocked(const Waiter& waiter) {
  if (t_change) {
    t_change->Defer(waiter.changed);
  } else {
    waiter.changed->notify_one();
  }
}

}  // namespace

std::mutex& WaitLock() { return WaitsData().lock; }

void WakeWaitersLocked(const Waitable* object) {
  for (Waiter* waiter : WaitsData().waiters) {
    if (waiter->IndexOf(object) != waiter->count) WakeLocked(*waiter);
  }
}

DWORD WaitForWaitables(const std::shared_ptr<Waitable>* objects, DWORD count, bool waitAll,
                       DWORD milliseconds) {
  const DWORD threadId = GetCurrentThreadId();
  const bool forever = milliseconds == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  auto& state = WaitsData();
  Waiter self(objects, count, waitAll, threadId);
  std::unique_lock<std::mutex> lock(state.lock);
  for (;;) {
    DWORD result = TryWaitLocked(objects, count, waitAll, threadId);
    if (result != kPending) return result;
    const auto now = Clock::now();
    if (!forever && now >= deadline) return WAIT_TIMEOUT;
    bool polled = false;
    for (DWORD i = 0; i < count; ++i) polled = polled || objects[i]->PolledLocked();

    state.waiters.push_back(&self);
    if (polled) {
      auto until = now + kPollInterval;
      self.changed->wait_until(lock, forever ? until : std::min(until, deadline));
    } else if (forever) {
      self.changed->wait(lock);
    } else {
      self.changed->wait_until(lock, deadline);
    }
    state.waiters.erase(std::find(state.waiters.begin(), state.waiters.end(), &self));
    if (self.result != kPending) return self.result;
    if (self.pulsed != kPending) {
      const Waitable* pulsed = objects[self.pulsed].get();
      self.pulsed = kPending;
      bool others = true;
      for (DWORD i = 0; i < count && others; ++i) {
        others = objects[i].get() == pulsed || objects[i]->IsSignaledLocked(threadId);
      }
      if (others) {
        DWORD result = TakeAllLocked(objects, count, threadId, pulsed);
        if (result != kPending) return result;
      }
    }
  }
}

std::shared_ptr<Waitable> LookupWaitable(HANDLE handle) {
  if (handle == internal::CurrentThreadPseudoHandle()) return internal::CurrentThreadObject();
  if (handle == internal::CurrentProcessPseudoHandle()) return internal::CurrentProcessObject();
  auto object = LookupHandle(handle);
  Waitable* waitable = object ? object->AsWaitable() : nullptr;
  if (!waitable) {
    SetInvalidHandleError();
    return nullptr;
  }
  return std::shared_ptr<Waitable>(std::move(object), waitable);
}

namespace internal {

void PulseLocked(Waitable* event, bool releaseAll) {
  for (Waiter* waiter : WaitsData().waiters) {
    if (waiter->result != kPending || waiter->pulsed != kPending) continue;
    const DWORD index = waiter->IndexOf(event);
    if (index == waiter->count) continue;
    // A wait-any completes at once; a wait-all takes its other objects itself when it wakes
    // (objects such as mutexes must be taken by the waiting thread).
    if (waiter->waitAll) {
      waiter->pulsed = index;
    } else {
      waiter->result = WAIT_OBJECT_0 + index;
    }
    WakeLocked(*waiter);
    if (!releaseAll) break;
  }
}

ChangeLock::ChangeLock() : m_lock(WaitLock()) { t_change = this; }

ChangeLock::~ChangeLock() {
  t_change = nullptr;
  m_lock.unlock();
  for (size_t i = 0; i < m_count; ++i) m_woken[i]->notify_one();
}

void ChangeLock::Defer(const std::shared_ptr<std::condition_variable>& changed) {
  if (m_count < kHeld) {
    m_woken[m_count++] = changed;
  } else {
    changed->notify_one();
  }
}

}  // namespace internal
}  // namespace km::platform

using km::platform::Waitable;

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  auto object = km::platform::LookupWaitable(hHandle);
  if (!object) return WAIT_FAILED;
  return km::platform::WaitForWaitables(&object, 1, false, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::shared_ptr<Waitable> objects[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < nCount; ++i) {
    objects[i] = km::platform::LookupWaitable(lpHandles[i]);
    if (!objects[i]) return WAIT_FAILED;
    for (DWORD j = 0; bWaitAll && j < i; ++j) {
      if (objects[j] == objects[i]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
      }
    }
  }
  return km::platform::WaitForWaitables(objects, nCount, bWaitAll != FALSE, dwMilliseconds);
}

DWORD SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn, DWORD dwMilliseconds,
                          BOOL) {
  auto target = km::platform::LookupWaitable(hObjectToWaitOn);
  if (!target) return WAIT_FAILED;
  auto signalable =
      std::dynamic_pointer_cast<km::platform::internal::Signalable>(km::platform::LookupHandle(hObjectToSignal));
  if (!signalable) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (DWORD error = signalable->Signal(); error != ERROR_SUCCESS) {
    SetLastError(error);
    return WAIT_FAILED;
  }
  return km::platform::WaitForWaitables(&target, 1, false, dwMilliseconds);
}
