// Threads: creation, exit, ids, recorded priorities, and what the platform keeps per thread.
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/sync.h"
#include "sync_internal.h"
#include "threads_internal.h"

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

class Thread final : public Waitable {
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
    internal::ChangeLock g;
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

// The calling thread's id, 0 until it has one. Apart from ThreadState and in the initial-exec
// model, so that reading it (on every critical section's entry and exit) is a single load with
// no call. A host that loads the driver at run time brings this library in with it: its four
// bytes then come out of the static thread-local space the loader keeps for such libraries.
constinit thread_local DWORD t_threadId __attribute__((tls_model("initial-exec"))) = 0;

// What the platform keeps for the calling thread. Whoever gives the thread an id makes this too,
// so that its end takes the id back.
struct ThreadState {
  bool startedHere = false;  // by CreateThread: ExitThread unwinds to the start routine
  std::shared_ptr<Thread> object;
  std::vector<std::weak_ptr<internal::Abandonable>> owned;  // guarded by WaitLock()

  // A thread that CreateThread did not start ends here: its mutexes are abandoned and its
  // object, if anyone asked for one, is signalled.
  ~ThreadState() {
    Finish(0);
    if (t_threadId != 0) NoteEnded(t_threadId);
  }
  void Finish(DWORD exitCode) {
    internal::AbandonOwnedMutexes();
    if (object) object->Finish(exitCode);
  }
};

thread_local ThreadState t_thread;

// Set as the process ends (internal::NoteProcessEnding).
std::atomic<bool> g_processEnding{false};
bool ProcessEnding() { return g_processEnding.load(std::memory_order_relaxed); }

// Thrown by ExitThread on a thread that CreateThread started; caught by its start routine.
struct ExitRequest {
  DWORD exitCode;
};

// ---- The OS threads behind CreateThread ----
//
// An OS thread runs the routine of one CreateThread, finishes and signals its thread object, puts
// what the layer keeps for the thread back as a thread's end would, then parks for a while: a
// later CreateThread whose stack it can hold runs on it instead of on a new OS thread. Starting
// and ending OS threads costs far more than a hand-over (the stack's mapping, and the sanitizers'
// per-thread set-up and teardown under a sanitizer build), and the driver starts its scan and
// filter threads anew for every batch.
//
// Parked threads run only this library's code. They are woken and joined when the library ends
// (at exit, or when it is unloaded), and forgotten by the child of a fork, which has none of them.

// At most this many threads park at once; a thread parked this long without work ends.
constexpr size_t kMostParked = 8;
constexpr auto kParkedFor = std::chrono::seconds(2);

// What a new OS thread inherits from the thread that starts it: given to a parked thread that
// takes the work, with errno cleared as in a new thread.
struct Inherited {
  sigset_t signalMask;
  fenv_t floatingPoint;

  void Take() {
    pthread_sigmask(SIG_BLOCK, nullptr, &signalMask);
    fegetenv(&floatingPoint);
  }
  void Give() const {
    pthread_sigmask(SIG_SETMASK, &signalMask, nullptr);
    fesetenv(&floatingPoint);
    errno = 0;
  }
};

// A routine to run: the thread object of a CreateThread.
struct Work {
  std::shared_ptr<Thread> thread;
  Inherited inherited;
};

// An OS thread that runs routines; lives on its own stack.
struct Worker {
  size_t stackSize = 0;  // bytes
  pthread_t pthread{};
  std::condition_variable wake;
  // Guarded by the pool's lock:
  std::optional<Work> next;  // handed over by CreateThread
  bool leave = false;        // the pool is closing: end, to be joined
};

struct Pool {
  std::mutex lock;
  std::vector<Worker*> parked;  // the most recently parked last
  bool closing = false;
};

Pool& ThePool() {
  // Lives until exit, so that threads ending late still find it.
  static Pool* pool = [] {
    auto* made = new Pool;
    made->parked.reserve(kMostParked);
    // A fork copies the pool but none of its threads: the child forgets them.
    pthread_atfork([] { ThePool().lock.lock(); }, [] { ThePool().lock.unlock(); },
                   [] {
                     ThePool().parked.clear();
                     ThePool().lock.unlock();
                   });
    return made;
  }();
  return *pool;
}

// Wakes the parked threads, lets them end and waits until they have; later threads end after
// their routine instead of parking.
void ClosePool() {
  Pool& pool = ThePool();
  std::vector<pthread_t> leaving;
  {
    std::lock_guard<std::mutex> g(pool.lock);
    pool.closing = true;
    for (Worker* worker : pool.parked) {
      leaving.push_back(worker->pthread);
      worker->leave = true;
      worker->wake.notify_one();
    }
    pool.parked.clear();
  }
  for (pthread_t pthread : leaving) pthread_join(pthread, nullptr);
}

// Ends the parked threads when the library ends: at exit, or when it is unloaded.
struct PoolCloser {
  ~PoolCloser() { ClosePool(); }
} g_poolCloser;

// The stack size a thread made for dwStackSize gets (0: the default).
size_t StackSizeFor(SIZE_T dwStackSize) {
  if (dwStackSize == 0) {
    static const size_t standard = [] {
      pthread_attr_t attributes;
      size_t size = 0;
      pthread_attr_init(&attributes);
      pthread_attr_getstacksize(&attributes, &size);
      pthread_attr_destroy(&attributes);
      return size;
    }();
    return standard;
  }
  const size_t page = 4096;
  const size_t size = std::max<size_t>(dwStackSize, PTHREAD_STACK_MIN);
  return (size + page - 1) / page * page;
}

// Gives the work to the most recently parked thread with a stack of at least stackSize; false
// when none can take it.
bool HandToParked(Work& work, size_t stackSize) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> g(pool.lock);
  for (auto it = pool.parked.rbegin(); it != pool.parked.rend(); ++it) {
    Worker* worker = *it;
    if (worker->stackSize < stackSize) continue;
    pool.parked.erase(std::next(it).base());
    worker->next = std::move(work);
    worker->wake.notify_one();
    return true;
  }
  return false;
}

// Waits for the next work; none when the thread is to end (too many parked, none came in time,
// the pool closing). A thread that ends unjoined detaches itself.
std::optional<Work> Park(Worker& self) {
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> lock(pool.lock);
  if (pool.closing || pool.parked.size() >= kMostParked) {
    pthread_detach(self.pthread);
    return std::nullopt;
  }
  pool.parked.push_back(&self);
  self.wake.wait_for(lock, kParkedFor, [&] { return self.next.has_value() || self.leave; });
  if (self.next) return std::exchange(self.next, std::nullopt);
  if (self.leave) return std::nullopt;  // ClosePool took it off the list and joins it
  pool.parked.erase(std::find(pool.parked.begin(), pool.parked.end(), &self));
  pthread_detach(self.pthread);
  return std::nullopt;
}

// Runs the thread's routine on the calling OS thread, then finishes and signals its object.
void RunRoutine(const std::shared_ptr<Thread>& thread) {
  t_threadId = thread->Id();
  t_thread.startedHere = true;
  t_thread.object = thread;
  thread->WaitUntilResumed();
  DWORD exitCode;
  try {
    exitCode = thread->Run();
  } catch (const ExitRequest& request) {
    exitCode = request.exitCode;
  }
  t_thread.Finish(exitCode);
}

// What the layer keeps for the calling thread, back to how a new thread finds it; what a thread's
// end does besides (its windows destroyed, its queue abandoned, its id no longer alive) is done.
void PutThreadStateBack() {
  internal::EndThreadQueue();
  internal::AbandonOwnedMutexes();  // any taken while the windows went
  internal::ForgetThreadTlsValues();
  internal::ForgetThreadComInitialisation();
  internal::LeaveThreadContextHelpMode();
  internal::ForgetThreadCommDlgError();
  internal::ForgetThreadLastError();
  if (t_threadId != 0) NoteEnded(t_threadId);
  t_threadId = 0;
  t_thread.object.reset();
}

// A new OS thread's first work and the size of its stack.
struct FirstWork {
  std::shared_ptr<Thread> thread;
  size_t stackSize;
};

void* WorkerMain(void* argument) {
  Worker self;
  std::shared_ptr<Thread> thread;
  {
    std::unique_ptr<FirstWork> first(static_cast<FirstWork*>(argument));
    self.stackSize = first->stackSize;
    thread = std::move(first->thread);
  }
  self.pthread = pthread_self();
  for (;;) {
    RunRoutine(thread);
    thread.reset();
    PutThreadStateBack();
    std::optional<Work> work = Park(self);
    if (!work) break;
    work->inherited.Give();
    thread = std::move(work->thread);
  }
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

void NoteProcessEnding() { g_processEnding.store(true, std::memory_order_relaxed); }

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
  ChangeLock g;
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

  const size_t stackSize = km::platform::StackSizeFor(dwStackSize);
  km::platform::Work work{thread, {}};
  work.inherited.Take();
  if (!km::platform::HandToParked(work, stackSize)) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (dwStackSize > 0) pthread_attr_setstacksize(&attributes, stackSize);
    auto* first = new km::platform::FirstWork{thread, stackSize};
    pthread_t pthread;
    const int rc = pthread_create(&pthread, &attributes, km::platform::WorkerMain, first);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
      delete first;
      km::platform::NoteEnded(id);
      km::platform::UnregisterHandle(handle);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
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
  DWORD& id = km::platform::t_threadId;
  if (id == 0) {
    // Made now, so that its end takes the id back; not while the process ends, whose thread's
    // state has been put away already.
    if (!km::platform::ProcessEnding()) (void)km::platform::t_thread.startedHere;
    id = km::platform::NextThreadId();
    km::platform::NoteLive(id);
  }
  return id;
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
