// Threads: creation, exit, ids, recorded priorities, and what the platform keeps per thread.
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/errors.h"
#include "platform/sync.h"
#include "sync_internal.h"

namespace km::platform {
namespace {

// Thread ids are multiples of 4, as on the system the calling code was written for.
DWORD NextThreadId() {
  static std::atomic<DWORD> next{0x104};
  return next.fetch_add(4);
}

// The ids of the threads of this process that are running. An id joins when it is handed out
// (by CreateThread, before the thread runs, or by a thread's first GetCurrentThreadId) and leaves
// when its thread ends. Kept for the life of the process: threads end after static destruction.
struct LiveThreadIds {
  std::mutex lock;
  std::unordered_set<DWORD> ids;
};
LiveThreadIds& LiveIds() {
  static auto* live = new LiveThreadIds;
  return *live;
}
void NoteLive(DWORD id) {
  std::lock_guard<std::mutex> g(LiveIds().lock);
  LiveIds().ids.insert(id);
}
void NoteEnded(DWORD id) {
  std::lock_guard<std::mutex> g(LiveIds().lock);
  LiveIds().ids.erase(id);
}

class Thread : public Waitable {
 public:
  Thread(DWORD id, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD suspendCount)
      : m_id(id), m_start(start), m_parameter(parameter), m_suspendCount(suspendCount) {}
  const char* Kind() const override { return "thread"; }

  bool IsSignaledLocked(DWORD) override { return m_finished; }

  DWORD Id() const { return m_id; }
  DWORD Run() { return m_start(m_parameter); }

  void WaitUntilResumed() {
    std::unique_lock<std::mutex> lock(WaitLock());
    m_resumed.wait(lock, [&] { return m_suspendCount == 0; });
  }
  DWORD Resume() {
    std::lock_guard<std::mutex> g(WaitLock());
    DWORD previous = m_suspendCount;
    if (m_suspendCount > 0 && --m_suspendCount == 0) m_resumed.notify_all();
    return previous;
  }

  void Finish(DWORD exitCode) {
    std::lock_guard<std::mutex> g(WaitLock());
    if (m_finished) return;
    m_finished = true;
    m_exitCode = exitCode;
    WakeWaitersLocked(this);
  }
  DWORD ExitCode() {
    std::lock_guard<std::mutex> g(WaitLock());
    return m_finished ? m_exitCode : STILL_ACTIVE;
  }

  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};

 private:
  const DWORD m_id;
  const LPTHREAD_START_ROUTINE m_start;
  const LPVOID m_parameter;
  // Guarded by WaitLock():
  DWORD m_suspendCount;
  std::condition_variable m_resumed;
  bool m_finished = false;
  DWORD m_exitCode = STILL_ACTIVE;
};

// What the platform keeps for the calling thread.
struct ThreadState {
  DWORD id = 0;
  bool startedHere = false;  // by CreateThread: ExitThread unwinds to the start routine
  std::shared_ptr<Thread> object;
  std::vector<std::weak_ptr<internal::Abandonable>> owned;  // guarded by WaitLock()

  // A thread that CreateThread did not start ends here: its mutexes are abandoned and its
  // object, if anyone asked for one, is signalled.
  ~ThreadState() {
    Finish(0);
    if (id != 0) NoteEnded(id);
  }
  void Finish(DWORD exitCode) {
    internal::AbandonOwnedMutexes();
    if (object) object->Finish(exitCode);
  }
};

thread_local ThreadState t_thread;

// Thrown by ExitThread on a thread that CreateThread started; caught by its start routine.
struct ExitRequest {
  DWORD exitCode;
};

void* Start(void* argument) {
  std::shared_ptr<Thread> self = std::move(*static_cast<std::shared_ptr<Thread>*>(argument));
  delete static_cast<std::shared_ptr<Thread>*>(argument);
  t_thread.id = self->Id();
  t_thread.startedHere = true;
  t_thread.object = self;
  self->WaitUntilResumed();
  DWORD exitCode;
  try {
    exitCode = self->Run();
  } catch (const ExitRequest& request) {
    exitCode = request.exitCode;
  }
  t_thread.Finish(exitCode);
  return nullptr;
}

std::shared_ptr<Thread> LookupThread(HANDLE handle) {
  if (handle == internal::CurrentThreadPseudoHandle()) {
    return std::static_pointer_cast<Thread>(internal::CurrentThreadObject());
  }
  return LookupHandleAs<Thread>(handle);
}

bool ValidPriority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL: return true;
    default: return false;
  }
}

}  // namespace

namespace internal {

DWORD NewThreadId() { return NextThreadId(); }

bool ThreadIdIsAlive(DWORD id) {
  std::lock_guard<std::mutex> g(LiveIds().lock);
  return LiveIds().ids.count(id) != 0;
}

std::shared_ptr<Waitable> CurrentThreadObject() {
  if (!t_thread.object) {
    t_thread.object = std::make_shared<Thread>(GetCurrentThreadId(), nullptr, nullptr, 0);
  }
  return t_thread.object;
}

void NoteOwnedLocked(const std::shared_ptr<Abandonable>& mutex) { t_thread.owned.push_back(mutex); }

void ForgetOwnedLocked(const Abandonable* mutex) {
  auto& owned = t_thread.owned;
  owned.erase(std::remove_if(owned.begin(), owned.end(),
                             [&](const std::weak_ptr<Abandonable>& entry) {
                               auto locked = entry.lock();
                               return !locked || locked.get() == mutex;
                             }),
              owned.end());
}

void AbandonOwnedMutexes() {
  std::lock_guard<std::mutex> g(WaitLock());
  for (auto& entry : t_thread.owned) {
    if (auto mutex = entry.lock()) mutex->AbandonLocked();
  }
  t_thread.owned.clear();
}

}  // namespace internal
}  // namespace km::platform

using km::platform::Thread;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD id = km::platform::NextThreadId();
  km::platform::NoteLive(id);
  auto thread = std::make_shared<Thread>(id, lpStartAddress, lpParameter,
                                         (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0);
  HANDLE handle = km::platform::RegisterHandle(thread);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (dwStackSize > 0) {
    const size_t page = 4096;
    size_t size = std::max<size_t>(dwStackSize, PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attributes, (size + page - 1) / page * page);
  }
  auto* argument = new std::shared_ptr<Thread>(thread);
  pthread_t pthread;
  const int rc = pthread_create(&pthread, &attributes, km::platform::Start, argument);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    delete argument;
    km::platform::NoteEnded(id);
    km::platform::UnregisterHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpThreadId) *lpThreadId = id;
  return handle;
}

void ExitThread(DWORD dwExitCode) {
  if (km::platform::t_thread.startedHere) throw km::platform::ExitRequest{dwExitCode};
  km::platform::t_thread.Finish(dwExitCode);
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto thread = km::platform::LookupThread(hThread);
  if (!thread) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = thread->ExitCode();
  return TRUE;
}

DWORD ResumeThread(HANDLE hThread) {
  auto thread = km::platform::LookupThread(hThread);
  return thread ? thread->Resume() : static_cast<DWORD>(-1);
}

DWORD GetCurrentThreadId() {
  auto& state = km::platform::t_thread;
  if (state.id == 0) {
    state.id = km::platform::NextThreadId();
    km::platform::NoteLive(state.id);
  }
  return state.id;
}

HANDLE GetCurrentThread() { return km::platform::internal::CurrentThreadPseudoHandle(); }

DWORD GetThreadId(HANDLE hThread) {
  auto thread = km::platform::LookupThread(hThread);
  return thread ? thread->Id() : 0;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
  auto thread = km::platform::LookupThread(hThread);
  if (!thread) return FALSE;
  if (!km::platform::ValidPriority(nPriority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  thread->priority.store(nPriority);
  return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
  auto thread = km::platform::LookupThread(hThread);
  return thread ? thread->priority.load() : THREAD_PRIORITY_ERROR_RETURN;
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

BOOL SwitchToThread() { return sched_yield() == 0 ? TRUE : FALSE; }
