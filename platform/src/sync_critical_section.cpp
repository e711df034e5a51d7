// Critical sections: a re-entrant lock with an owner thread and a recursion count.
#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/errors.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace {

// Gives each critical section a heap-allocated mutex plus the bookkeeping that lets its owner
// enter again. Entering compares the stored owner with the calling thread: a match just raises the
// recursion count, otherwise the mutex is taken first and the owner recorded after. Initialisation
// must come before any other call, and deletion only once no thread holds or wants the lock.
struct ReentrantLock {
  std::mutex mutex;
  std::atomic<DWORD> owner{0};
  DWORD recursion = 0;  // touched only by the owner
};

ReentrantLock* LockOf(LPCRITICAL_SECTION section) { return static_cast<ReentrantLock*>(section->lock); }

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // Like the system call, this cannot report failure; running out of memory here is fatal.
  if (!InitializeCriticalSectionAndSpinCount(lpCriticalSection, 0)) std::abort();
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
  lpCriticalSection->lock = new (std::nothrow) ReentrantLock;
  // Stored for the caller's structure; entering does not consult it.
  lpCriticalSection->spinCount = dwSpinCount;
  if (!lpCriticalSection->lock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  ReentrantLock* lock = LockOf(lpCriticalSection);
  const DWORD self = GetCurrentThreadId();
  // Relaxed order is enough: a thread's own id is stored and cleared by that thread alone, so a
  // stale value of another thread cannot match.
  if (lock->owner.load(std::memory_order_relaxed) == self) {
    ++lock->recursion;
    return;
  }
  lock->mutex.lock();
  lock->owner.store(self, std::memory_order_relaxed);
  lock->recursion = 1;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  ReentrantLock* lock = LockOf(lpCriticalSection);
  const DWORD self = GetCurrentThreadId();
  if (lock->owner.load(std::memory_order_relaxed) == self) {
    ++lock->recursion;
    return TRUE;
  }
  if (!lock->mutex.try_lock()) return FALSE;
  lock->owner.store(self, std::memory_order_relaxed);
  lock->recursion = 1;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  ReentrantLock* lock = LockOf(lpCriticalSection);
  if (lock->owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) return;
  // After two enters the count is 2; the first leave makes it 1 and keeps the mutex, the second
  // frees it.
  if (--lock->recursion == 0) {
    // Cleared while the mutex is still held; after the unlock this store could wipe out the id of
    // the next owner.
    lock->owner.store(0, std::memory_order_relaxed);
    lock->mutex.unlock();
  }
}

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  delete LockOf(lpCriticalSection);
  lpCriticalSection->lock = nullptr;
}
