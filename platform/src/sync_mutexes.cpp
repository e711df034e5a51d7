// Mutexes: owned by one thread at a time, re-entrant, abandoned when the owner thread ends.
// Named mutexes are also seen by, and exclude, other processes (see sync_mutex_files.cpp).
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/errors.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "sync_internal.h"
#include "sync_mutex_files.h"

namespace km::platform {
namespace {

class Mutex final : public Waitable,
              public internal::Signalable,
              public internal::Abandonable,
              public std::enable_shared_from_this<Mutex> {
 public:
  explicit Mutex(std::unique_ptr<internal::MutexFiles> files) : m_files(std::move(files)) {}
  const char* Kind() const override { return "mutex"; }

  bool IsSignaledLocked(DWORD threadId) override { return m_owner == 0 || m_owner == threadId; }

  Take TakeLocked(DWORD threadId) override {
    if (m_owner == threadId) {
      ++m_recursion;
      return Take::Acquired;
    }
    if (m_files && !m_files->TryLockOwner()) return Take::Busy;
    m_owner = threadId;
    m_recursion = 1;
    internal::NoteOwnedLocked(shared_from_this());
    m_tookAbandoned = m_abandoned;
    m_abandoned = false;
    return m_tookAbandoned ? Take::Abandoned : Take::Acquired;
  }

  void UndoTakeLocked(DWORD) override {
    if (--m_recursion > 0) return;
    DropOwnershipLocked();
    m_abandoned = m_tookAbandoned;
  }

  bool PolledLocked() override { return m_files != nullptr && m_owner == 0; }

  void AbandonLocked() override {
    if (m_owner == 0) return;
    m_owner = 0;
    m_recursion = 0;
    m_abandoned = true;
    if (m_files) m_files->UnlockOwner();
    WakeWaitersLocked(this);
  }

  // ERROR_SUCCESS, or ERROR_NOT_OWNER when the calling thread does not own the mutex.
  DWORD Release() {
    internal::ChangeLock g;
    if (m_owner != GetCurrentThreadId()) return ERROR_NOT_OWNER;
    if (--m_recursion > 0) return ERROR_SUCCESS;
    DropOwnershipLocked();
    WakeWaitersLocked(this);
    return ERROR_SUCCESS;
  }
  DWORD Signal() override { return Release(); }

  // Takes the new mutex for the creating thread.
  void TakeInitially() {
    std::lock_guard<std::mutex> g(WaitLock());
    TakeLocked(GetCurrentThreadId());
  }

 private:
  void DropOwnershipLocked() {
    m_owner = 0;
    m_recursion = 0;
    internal::ForgetOwnedLocked(this);
    if (m_files) m_files->UnlockOwner();
  }

  const std::unique_ptr<internal::MutexFiles> m_files;  // null for an unnamed mutex
  // Guarded by WaitLock():
  DWORD m_owner = 0;
  DWORD m_recursion = 0;
  bool m_abandoned = false;
  bool m_tookAbandoned = false;
};

// Opens of named mutexes' lock files in this process, one at a time, so that two threads opening
// one name make one mutex of it. Its waits hold neither the table of named objects nor each
// other for longer than each opener's own deadline. A flag under a mutex and a condition
// variable, not a timed mutex: the thread sanitizer does not follow a timed mutex's lock with a
// deadline, and took its unlock for one of a mutex never locked.
class FileOpenGate {
 public:
  // Enters unless another opener is still in at `deadline`.
  bool EnterBy(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_left.wait_until(lock, deadline, [this] { return !m_busy; })) return false;
    m_busy = true;
    return true;
  }
  void Leave() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_busy = false;
    }
    m_left.notify_one();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_left;
  bool m_busy = false;
};

FileOpenGate& FileOpenLock() {
  static FileOpenGate gate;
  return gate;
}

// The named mutex of the table, registered: null when the name is not there; `other` when
// another kind of object has it.
HANDLE FindNamedMutex(LPCSTR name, bool create, bool* other) {
  if (auto existing = internal::FindNamed<Mutex>(name, other)) {
    HANDLE handle = RegisterHandle(existing);
    SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
  }
  if (*other) SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Finds or opens the named mutex; `create` makes it when no process has it open. A wait for the
// lock files (another process holding them) ends 10 seconds after the call, whatever other
// threads of the process wait for.
HANDLE NamedMutex(LPCSTR name, bool create, bool initialOwner) {
  const auto deadline = std::chrono::steady_clock::now() + internal::kLockFileWait;
  bool other = false;
  {
    std::lock_guard<std::mutex> names(internal::NamesLock());
    if (HANDLE handle = FindNamedMutex(name, create, &other); handle || other) return handle;
  }
  FileOpenGate& gate = FileOpenLock();
  if (!gate.EnterBy(deadline)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return nullptr;
  }
  struct Leaving {
    FileOpenGate& gate;
    ~Leaving() { gate.Leave(); }
  } leaving{gate};
  {
    // Another thread may have opened it while this one waited.
    std::lock_guard<std::mutex> names(internal::NamesLock());
    if (HANDLE handle = FindNamedMutex(name, create, &other); handle || other) return handle;
  }
  bool existed = false;
  DWORD error = ERROR_SUCCESS;
  auto files = internal::MutexFiles::Open(name, create, &existed, &error, deadline);
  if (!files) {
    SetLastError(error);
    return nullptr;
  }
  std::lock_guard<std::mutex> names(internal::NamesLock());
  // An object of another kind may have taken the name meanwhile.
  if (internal::FindNamed<Mutex>(name, &other) || other) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto mutex = std::make_shared<Mutex>(std::move(files));
  internal::AddNamed(name, mutex);
  if (create && !existed && initialOwner) mutex->TakeInitially();
  HANDLE handle = RegisterHandle(mutex);
  SetLastError(create && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace
}  // namespace km::platform

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
  if (lpName && *lpName) return km::platform::NamedMutex(lpName, true, bInitialOwner != FALSE);
  auto mutex = std::make_shared<km::platform::Mutex>(nullptr);
  if (bInitialOwner) mutex->TakeInitially();
  SetLastError(ERROR_SUCCESS);
  return km::platform::RegisterHandle(mutex);
}

HANDLE OpenMutex(DWORD, BOOL, LPCSTR lpName) {
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return km::platform::NamedMutex(lpName, false, false);
}

BOOL ReleaseMutex(HANDLE hMutex) {
  auto mutex = km::platform::LookupHandleAs<km::platform::Mutex>(hMutex);
  if (!mutex) return FALSE;
  if (DWORD error = mutex->Release(); error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}
