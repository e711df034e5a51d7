// Synchronisation: critical sections, waitable kernel objects (events, semaphores, mutexes,
// threads, processes), the wait functions and interlocked operations.
//
// Every waitable object keeps its state under one process-wide lock (WaitLock). A waiting thread
// checks its objects under that lock and sleeps until one of its own objects changes state and
// calls WakeWaitersLocked on it. Objects whose state may change outside this process (a named mutex owned by another
// process, a child process ending) are polled every few milliseconds while someone waits on them.
//
// Named objects: events, semaphores and mutexes share one namespace per process (names are
// case-sensitive). Named mutexes also exist across processes that share the root folder: each is
// backed by lock files under "<root>/.mutex/", so a second process sees the name as existing
// (CreateMutex reports ERROR_ALREADY_EXISTS, OpenMutex succeeds) and ownership excludes across
// processes. A mutex whose owning thread ends is abandoned (WAIT_ABANDONED) within the process; a
// process that dies while owning one simply frees it for the others.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/types.h"

// ---- Critical sections: re-entrant locks owned by one thread at a time. ----

// Opaque: `lock` points to the lock built by InitializeCriticalSection.
typedef struct _CRITICAL_SECTION {
  void* lock;
  DWORD spinCount;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// TRUE when the calling thread now owns the section (also when it already did).
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Leaving a section the calling thread does not own is ignored.
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- Wait results and access rights. ----

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u

// ---- Events. ----

// Manual-reset events stay signalled until ResetEvent; auto-reset events release one waiter and
// reset. A name already in use gives a new handle to the existing event and ERROR_ALREADY_EXISTS
// (ERROR_INVALID_HANDLE when the name belongs to another kind of object).
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                   LPCSTR lpName);
HANDLE OpenEvent(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
// Releases the threads waiting right now (all for manual reset, one for auto reset) and leaves the
// event reset.
BOOL PulseEvent(HANDLE hEvent);

// ---- Semaphores. ----

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                       LONG lMaximumCount, LPCSTR lpName);
HANDLE OpenSemaphore(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// FALSE with ERROR_TOO_MANY_POSTS (count unchanged) when the count would pass the maximum.
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// ---- Mutexes. ----

// A name is opened under the lock folder's guard and takes its presence file's lock, each of which
// a process holds exclusively for a moment: NULL with ERROR_SHARING_VIOLATION when another process
// keeps one 10 seconds (one that hangs), with ERROR_OPERATION_ABORTED when EndLockWaits ended the
// wait, ERROR_ACCESS_DENIED when the lock folder or a lock file is not this user's.
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// NULL with ERROR_FILE_NOT_FOUND when no process has a mutex of that name open.
HANDLE OpenMutex(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE hMutex);

// ---- Waits (events, semaphores, mutexes, threads, processes). ----

// WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner thread ended), WAIT_TIMEOUT, or WAIT_FAILED
// with ERROR_INVALID_HANDLE for a handle that is not waitable.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Wait-any: WAIT_OBJECT_0 + i (or WAIT_ABANDONED_0 + i) for the lowest signalled index i.
// Wait-all: all objects taken at once; WAIT_ABANDONED_0 + i names an abandoned mutex among them.
// More than MAXIMUM_WAIT_OBJECTS, none, or one object twice in wait-all: ERROR_INVALID_PARAMETER.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds);
// Signals one object (event, semaphore by one, mutex released) and waits on another.
DWORD SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn, DWORD dwMilliseconds,
                          BOOL bAlertable);

// ---- Interlocked operations on 32-bit values (sequentially consistent). ----

namespace km::platform::detail {
inline std::atomic_ref<LONG> AtomicLong(volatile LONG* target) {
  return std::atomic_ref<LONG>(*const_cast<LONG*>(target));
}
}  // namespace km::platform::detail

// Each returns the new value (Increment, Decrement) or the value before the operation.
inline LONG InterlockedIncrement(volatile LONG* addend) {
  return static_cast<LONG>(static_cast<DWORD>(km::platform::detail::AtomicLong(addend).fetch_add(1)) + 1u);
}
inline LONG InterlockedDecrement(volatile LONG* addend) {
  return static_cast<LONG>(static_cast<DWORD>(km::platform::detail::AtomicLong(addend).fetch_sub(1)) - 1u);
}
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
  return km::platform::detail::AtomicLong(target).exchange(value);
}
inline LONG InterlockedExchangeAdd(volatile LONG* addend, LONG value) {
  return km::platform::detail::AtomicLong(addend).fetch_add(value);
}
inline LONG InterlockedCompareExchange(volatile LONG* destination, LONG exchange, LONG comparand) {
  km::platform::detail::AtomicLong(destination).compare_exchange_strong(comparand, exchange);
  return comparand;
}
inline void* InterlockedExchangePointer(void* volatile* target, void* value) {
  return std::atomic_ref<void*>(*const_cast<void**>(target)).exchange(value);
}
inline void* InterlockedCompareExchangePointer(void* volatile* destination, void* exchange,
                                               void* comparand) {
  std::atomic_ref<void*>(*const_cast<void**>(destination)).compare_exchange_strong(comparand, exchange);
  return comparand;
}

// ---- The waitable base for kernel objects of other parts of the platform layer. ----

namespace km::platform {

// A kernel object that the wait functions accept. Its state is read and changed only with
// WaitLock() held; after a change that may satisfy a waiter, call WakeWaitersLocked(this).
class Waitable : public KernelObject {
 public:
  enum class Take { Acquired, Abandoned, Busy };

  // Whether a wait by `threadId` would be satisfied now (this process's view).
  virtual bool IsSignaledLocked(DWORD threadId) = 0;
  // Consumes the signal for a satisfied wait: an auto-reset event resets, a semaphore counts
  // down, a mutex becomes owned. Busy when something outside the process holds it after all.
  virtual Take TakeLocked(DWORD threadId) {
    (void)threadId;
    return Take::Acquired;
  }
  // Gives back what TakeLocked took (a wait-all that could not take every object).
  virtual void UndoTakeLocked(DWORD threadId) { (void)threadId; }
  // True when the state can change without WakeWaitersLocked (another process): waiters poll.
  virtual bool PolledLocked() { return false; }

  Waitable* AsWaitable() final { return this; }
};

// The lock that guards the state of every waitable object.
std::mutex& WaitLock();
// Wakes the threads waiting on `object` so that they check their objects again (WaitLock held).
void WakeWaitersLocked(const Waitable* object);

// The waitable object behind a handle (including the pseudo handles of the current thread and
// process); null with ERROR_INVALID_HANDLE otherwise.
std::shared_ptr<Waitable> LookupWaitable(HANDLE handle);

// The wait behind WaitForMultipleObjects on objects already looked up; other parts of the layer
// (a message queue wait) use it with their own waitables.
DWORD WaitForWaitables(const std::shared_ptr<Waitable>* objects, DWORD count, bool waitAll,
                       DWORD milliseconds);

// Number of lock files of named mutexes currently open by this process (for tests).
size_t OpenNamedMutexFiles();

// A lock file of the root's lock folder that an open of a named mutex refused (ERROR_ACCESS_DENIED)
// for not being a regular file of this user's: its host path, and its type and owner as found then
// (lstat's st_mode and st_uid; type 0 when it was gone by then). The first refusal of each file.
struct RefusedLockFile {
  std::string file;
  uint32_t mode = 0;
  uint32_t owner = 0;
};
std::vector<RefusedLockFile> RefusedLockFiles();

// Ends every wait of this process for the root's lock files, under way or to come: opening a named
// mutex while another process holds the lock folder's guard, a settings write while another holds
// its folder's lock (each waits at most 10 seconds otherwise). Each such wait fails at once with
// ERROR_OPERATION_ABORTED; locks free at the time are still taken. While a StopEndsDeviceWaits
// lives, the scanner services' waits for a command the scanner does not answer end too (the
// command fails as aborted). For a host that stops: safe in a signal handler.
void EndLockWaits();

// Held by a host around a request that must not outlast a stop (a driver's start, which waits for
// its scanner before any batch the stop could cancel): EndLockWaits then also ends the scanner
// services' waits for commands (DeviceWaitsEnded).
class StopEndsDeviceWaits {
 public:
  StopEndsDeviceWaits();
  ~StopEndsDeviceWaits();
  StopEndsDeviceWaits(const StopEndsDeviceWaits&) = delete;
  StopEndsDeviceWaits& operator=(const StopEndsDeviceWaits&) = delete;
};
// Whether a scanner service's wait for a command is to end now: EndLockWaits has run while a
// StopEndsDeviceWaits lives.
bool DeviceWaitsEnded();

}  // namespace km::platform
