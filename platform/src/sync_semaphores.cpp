// Semaphores: a count between 0 and a maximum; each satisfied wait takes one.
#include "platform/errors.h"
#include "platform/sync.h"
#include "sync_internal.h"

namespace km::platform {
namespace {

class Semaphore final : public Waitable, public internal::Signalable {
 public:
  Semaphore(LONG count, LONG maximum) : m_count(count), m_maximum(maximum) {}
  const char* Kind() const override { return "semaphore"; }

  bool IsSignaledLocked(DWORD) override { return m_count > 0; }
  // The count is not tested here. The caller must have seen IsSignaledLocked return true under the
  // same hold of the lock, or the count would drop below 0.
  Take TakeLocked(DWORD) override {
    --m_count;
    return Take::Acquired;
  }
  // TakeAllLocked calls this when a later object of a wait-all is Busy. The lock is held
  // throughout, so no other waiter saw the lower count and nobody needs waking.
  void UndoTakeLocked(DWORD) override { ++m_count; }

  // ERROR_SUCCESS with the count before, or ERROR_TOO_MANY_POSTS with nothing changed.
  DWORD Release(LONG count, LONG* previous) {
    internal::ChangeLock g;
    // Subtracting keeps the test free of overflow, which m_count + count would not. With a maximum
    // of 5 and a count of 3, releasing 3 is refused whole, not cut to 2.
    if (count > m_maximum - m_count) return ERROR_TOO_MANY_POSTS;
    *previous = m_count;
    m_count += count;
    // Wakes every waiter listing this semaphore; those that find the count back at 0 sleep again.
    WakeWaitersLocked(this);
    return ERROR_SUCCESS;
  }
  DWORD Signal() override {
    LONG previous;
    return Release(1, &previous);
  }

 private:
  LONG m_count;  // guarded by WaitLock()
  const LONG m_maximum;
};

}  // namespace
}  // namespace km::platform

using km::platform::Semaphore;

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return km::platform::internal::CreateNamed<Semaphore>(
      lpName, [&] { return std::make_shared<Semaphore>(lInitialCount, lMaximumCount); });
}

HANDLE OpenSemaphore(DWORD, BOOL, LPCSTR lpName) {
  return km::platform::internal::OpenNamed<Semaphore>(lpName);
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  auto semaphore = km::platform::LookupHandleAs<Semaphore>(hSemaphore);
  if (!semaphore) return FALSE;
  if (lReleaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A local receives the old count, so the caller's pointer may be null and stays untouched on
  // failure.
  LONG previous = 0;
  if (DWORD error = semaphore->Release(lReleaseCount, &previous); error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  if (lpPreviousCount) *lpPreviousCount = previous;
  return TRUE;
}
