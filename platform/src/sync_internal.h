// Shared between the synchronisation, thread and process sources of the platform layer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "platform/errors.h"
#include "platform/sync.h"

namespace km::platform::internal {

// Pseudo handles: the calling process and the calling thread.
inline HANDLE CurrentProcessPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
inline HANDLE CurrentThreadPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

// The thread object of the calling thread (made on first use for threads that CreateThread did not
// start) and the object standing for this process.
std::shared_ptr<Waitable> CurrentThreadObject();
std::shared_ptr<Waitable> CurrentProcessObject();

// A new thread id (threads of child processes get one too).
DWORD NewThreadId();
// True while the thread with this id (GetCurrentThreadId's) runs in this process.
bool ThreadIdIsAlive(DWORD id);

// A mutex that can be abandoned when the thread that owns it ends.
class Abandonable {
 public:
  virtual ~Abandonable() = default;
  // The owning thread ended: drop the ownership, mark the mutex abandoned and wake its waiters.
  virtual void AbandonLocked() = 0;
};
// Records that the calling thread owns `mutex` (WaitLock held); Forget undoes it.
void NoteOwnedLocked(const std::shared_ptr<Abandonable>& mutex);
void ForgetOwnedLocked(const Abandonable* mutex);
// Abandons every mutex the calling thread still owns (the thread is ending).
void AbandonOwnedMutexes();

// Releases the threads waiting on `event` right now (WaitLock held): all of them, or the first.
void PulseLocked(Waitable* event, bool releaseAll);

// Holds WaitLock() while waitable objects change. The threads that the change wakes
// (WakeWaitersLocked, PulseLocked) are woken when it releases the lock, so that a woken thread
// finds the lock free instead of sleeping again until the changing thread lets go of it. A change
// made under a plain lock of WaitLock() wakes its waiters at once.
class ChangeLock {
 public:
  ChangeLock();
  ~ChangeLock();
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

  // Wakes the waiter sleeping on `changed` once the lock is released (at once when this holds
  // as many as it can). A waiter that has left its wait by then takes it as a spurious wake-up.
  void Defer(const std::shared_ptr<std::condition_variable>& changed);

 private:
  static constexpr size_t kHeld = 4;
  std::unique_lock<std::mutex> m_lock;
  std::shared_ptr<std::condition_variable> m_woken[kHeld];
  size_t m_count = 0;
};

// An object that SignalObjectAndWait can signal (event set, semaphore released by one, mutex
// released); returns ERROR_SUCCESS or the error code.
class Signalable {
 public:
  virtual ~Signalable() = default;
  virtual DWORD Signal() = 0;
};

// The in-process namespace of named events, semaphores and mutexes.
// Finds a live object of that name; `other` is set when the name belongs to another kind.
template <class T>
std::shared_ptr<T> FindNamed(const std::string& name, bool* other);
std::shared_ptr<KernelObject> FindNamedObject(const std::string& name);
void AddNamed(const std::string& name, const std::shared_ptr<KernelObject>& object);
// The lock that makes "find, else create and add" one step.
std::mutex& NamesLock();

template <class T>
std::shared_ptr<T> FindNamed(const std::string& name, bool* other) {
  auto object = FindNamedObject(name);
  auto typed = std::dynamic_pointer_cast<T>(object);
  *other = object && !typed;
  return typed;
}

// Create<Kind>: a new object, or with a name already in use a new handle to the existing object
// and ERROR_ALREADY_EXISTS (ERROR_INVALID_HANDLE when the name belongs to another kind).
template <class T, class Make>
HANDLE CreateNamed(LPCSTR name, Make make) {
  std::unique_lock<std::mutex> names(NamesLock(), std::defer_lock);
  const bool named = name && *name;
  if (named) {
    names.lock();
    bool other = false;
    if (auto existing = FindNamed<T>(name, &other)) {
      HANDLE handle = RegisterHandle(existing);
      SetLastError(ERROR_ALREADY_EXISTS);
      return handle;
    }
    if (other) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  std::shared_ptr<T> object = make();
  if (!object) return nullptr;
  if (named) AddNamed(name, object);
  SetLastError(ERROR_SUCCESS);
  return RegisterHandle(object);
}

// Open<Kind>: a new handle to an existing named object; ERROR_FILE_NOT_FOUND when there is none.
template <class T>
HANDLE OpenNamed(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> names(NamesLock());
  bool other = false;
  auto existing = FindNamed<T>(name, &other);
  if (!existing) {
    SetLastError(other ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return RegisterHandle(existing);
}

}  // namespace km::platform::internal
