// Per-thread message queues: posting, sending across threads, taking messages in Win32 order.
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/threads.h"
#include "platform/timeapi.h"
#include "sync_internal.h"
#include "threads_internal.h"
#include "ui/hooks_impl.h"
#include "ui/queue.h"

namespace km::platform::ui {
namespace {

// Gives each thread that needs one a message queue, found through a table by thread id and, for
// its owner, through a thread-local attachment. Posts, input, sends and quit requests change the
// queue under its mutex, bump a change counter and wake waiters. Take runs sent messages first,
// then looks for posted messages, input, quit, paint and timers in that order. GetMessage reads
// the counter before Take and sleeps only if it has not moved, so an arrival in between is not
// missed. When the owner ends, the queue leaves the table and is abandoned.
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

struct QueueTable {
  std::mutex lock;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

QueueTable& Queues() {
  static QueueTable* table = new QueueTable;  // lives until exit: threads may end late
  return *table;
}

// Ties a queue to its owner thread: when the thread ends, its windows go and the queue is
// abandoned so that later posts fail like posts to an ended thread.
struct Attachment {
  std::shared_ptr<ThreadQueue> queue;
  ~Attachment() { End(); }
  // The owner thread ended (or its routine did, on a thread kept for reuse).
  void End() {
    if (!queue) return;
    // On Linux the main thread's id equals the process id, so this leaves the main thread's
    // windows alone.
    if (static_cast<pid_t>(queue->Tid()) != getpid()) DestroyThreadWindows(queue->Tid());
    {
      auto& t = Queues();
      std::lock_guard<std::mutex> g(t.lock);
      auto it = t.queues.find(queue->Tid());
      // Compares the queue as well as the id, because thread ids are reused and an entry for
      // another queue must stay.
      if (it != t.queues.end() && it->second == queue) t.queues.erase(it);
    }
    // The queue has left the table, so new lookups miss it; abandoning it also fails posts through
    // pointers taken earlier. The reset then makes a second End() return at once.
    queue->Abandon();
    queue.reset();
  }
};

thread_local Attachment t_attachment;
thread_local MSG t_lastMessage{};

UINT BitsForInput(UINT message) {
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
  if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) return QS_MOUSEMOVE;
  // Whatever is neither a key nor a move counts as a button, so WM_MOUSEWHEEL reports
  // QS_MOUSEBUTTON.
  return QS_MOUSEBUTTON;
}

}  // namespace

DWORD CurrentThreadId() { return GetCurrentThreadId(); }

bool ThreadIsAlive(DWORD tid) { return tid != 0 && km::platform::internal::ThreadIdIsAlive(tid); }

DWORD TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The cast keeps the low 32 bits, so message times wrap after about 49.7 days. Timer due times
  // use the 64-bit GetTickCount64 instead.
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

bool Filter::Accepts(UINT message) const {
  // Both bounds zero means no filter, not "only message 0". Otherwise both ends of the range are
  // included.
  if (min == 0 && max == 0) return true;
  return message >= min && message <= max;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (t_attachment.queue) return t_attachment.queue;
  DWORD tid = CurrentThreadId();
  auto& t = Queues();
  std::lock_guard<std::mutex> g(t.lock);
  // Another thread may have posted here before this thread first asked for its queue. Adopting
  // that entry keeps those early messages.
  auto& slot = t.queues[tid];
  if (!slot) slot = std::make_shared<ThreadQueue>(tid);
  t_attachment.queue = slot;
  return slot;
}

std::shared_ptr<ThreadQueue> QueueOfThread(DWORD tid) {
  if (tid == CurrentThreadId()) return CurrentQueue();
  auto& t = Queues();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.queues.find(tid);
  if (it != t.queues.end()) return it->second;
  // Without this check a post to an ended thread would create a queue that no owner would ever
  // take from or remove.
  if (!ThreadIsAlive(tid)) return nullptr;
  auto q = std::make_shared<ThreadQueue>(tid);
  t.queues.emplace(tid, q);
  return q;
}

// Takes over the caller's lock and releases it, so callers must not touch queue members
// afterwards. Unlocking before the notify spares woken threads from blocking on the mutex. Passing
// 0 as bits wakes waiters without marking anything new for Status.
void ThreadQueue::Changed(std::unique_lock<std::mutex>& held, UINT bits) {
  ++m_changes;
  m_newBits |= bits;
  held.unlock();
  m_cv.notify_all();
}

bool ThreadQueue::Post(const MSG& msg) {
  std::unique_lock<std::mutex> g(m_lock);
  if (m_abandoned) return false;
  m_posted.push_back(msg);
  Changed(g, QS_POSTMESSAGE);
  return true;
}

bool ThreadQueue::PostInput(const MSG& msg) {
  std::unique_lock<std::mutex> g(m_lock);
  if (m_abandoned) return false;
  m_input.push_back(msg);
  Changed(g, BitsForInput(msg.message));
  return true;
}

void ThreadQueue::PostQuit(int code) {
  std::unique_lock<std::mutex> g(m_lock);
  // Quit is a flag, not a queued message: a second call before it is taken only replaces the exit
  // code.
  m_quit = true;
  m_quitCode = code;
  Changed(g, QS_POSTMESSAGE);
}

bool ThreadQueue::Send(const std::shared_ptr<SentMessage>& sm) {
  std::unique_lock<std::mutex> g(m_lock);
  if (m_abandoned) return false;
  m_sent.push_back(sm);
  Changed(g, QS_SENDMESSAGE);
  return true;
}

void ThreadQueue::Complete(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
  auto& sender = *sm->sender;  // sm holds the sender's queue past the unlock
  // WaitForReply reads done and result under the sender's lock, so they are written under that
  // same lock, not the receiver's.
  std::unique_lock<std::mutex> g(sender.m_lock);
  sm->result = result;
  sm->done = true;
  sender.Changed(g, 0);
}

void ThreadQueue::HandleSent() {
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    {
      std::lock_guard<std::mutex> g(m_lock);
      if (m_sent.empty()) return;
      sm = m_sent.front();
      m_sent.pop_front();
    }
    // Runs with the lock released, because the window procedure may post, send or re-enter this
    // method. Each message is popped before its call, so a nested run continues with the next one.
    LRESULT r = CallWindowNow(sm->hwnd, sm->message, sm->wParam, sm->lParam);
    Complete(sm, r);
  }
}

// Runs on the sender's own queue. Serving incoming sends while waiting lets two threads that send
// to each other both finish.
LRESULT ThreadQueue::WaitForReply(const std::shared_ptr<SentMessage>& sm) {
  for (;;) {
    HandleSent();
    std::unique_lock<std::mutex> g(m_lock);
    if (sm->done) return sm->result;
    // A send may arrive after HandleSent returned and before the lock was taken. Its notification
    // has already passed, so waiting now could hang both sides.
    if (!m_sent.empty()) continue;
    m_cv.wait(g);
  }
}

// Returns the index of the oldest match; the caller holds m_lock. A null filter window accepts
// everything, kThreadOnly accepts only messages without a window, and any other window also covers
// its descendants.
std::optional<size_t> ThreadQueue::FindLocked(const std::deque<MSG>& q, const Filter& f) {
  for (size_t i = 0; i < q.size(); ++i) {
    const MSG& m = q[i];
    if (!f.Accepts(m.message)) continue;
    if (f.hwnd == kThreadOnly) {
      if (m.hwnd) continue;
    } else if (f.hwnd && !IsSelfOrDescendant(f.hwnd, m.hwnd)) {
      continue;
    }
    return i;
  }
  return std::nullopt;
}

bool ThreadQueue::Take(MSG* out, const Filter& f, bool remove) {
  HandleSent();
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Even a look that removes nothing marks earlier arrivals as seen, so Status then reports only
    // later ones as new.
    m_newBits = 0;
    for (auto* q : {&m_posted, &m_input}) {
      if (auto i = FindLocked(*q, f)) {
        *out = (*q)[*i];
        if (remove) {
          q->erase(q->begin() + static_cast<std::ptrdiff_t>(*i));
          // Called with the non-recursive m_lock held, so the callee must not enter this queue's
          // locking methods.
          if (q == &m_input) OnInputTaken(*out);
        }
        return true;
      }
    }
    // Quit skips the filter test and is reported only when no posted or input message matches. A
    // peek without removal leaves it pending.
    if (m_quit) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, TickCount(), CursorPosition()};
      if (remove) m_quit = false;
      return true;
    }
  }
  // Paint messages are made on demand from window state, so remove has no effect here. The queue
  // lock is not held during the window lookup.
  if (f.hwnd != kThreadOnly && f.Accepts(WM_PAINT)) {
    if (HWND w = WindowNeedingPaint(m_tid, f.hwnd)) {
      *out = MSG{w, WM_PAINT, 0, 0, TickCount(), CursorPosition()};
      return true;
    }
  }
  std::lock_guard<std::mutex> g(m_lock);
  if (!f.Accepts(WM_TIMER)) return false;
  const uint64_t now = GetTickCount64();
  Timer* best = nullptr;
  for (auto& t : m_timers) {
    if (t.due > now) continue;
    if (f.hwnd == kThreadOnly ? t.hwnd != nullptr : (f.hwnd && !IsSelfOrDescendant(f.hwnd, t.hwnd))) continue;
    // The timer overdue the longest wins, so a short timer cannot starve the others.
    if (!best || t.due < best->due) best = &t;
  }
  if (!best) return false;
  *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), TickCount(), CursorPosition()};
  // Counting from now drops missed ticks: a 100 ms timer due at 1000 and taken at 1350 is next due
  // at 1450, giving one message instead of four.
  if (remove) best->due = now + best->elapse;
  return true;
}

uint64_t ThreadQueue::Changes() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_changes;
}

// Stores no message; the woken thread finds the work by calling Take again.
void ThreadQueue::Wake() {
  std::unique_lock<std::mutex> g(m_lock);
  Changed(g, QS_PAINT);
}

void ThreadQueue::WaitForChange(uint64_t seen) {
  std::unique_lock<std::mutex> g(m_lock);
  // seen must be read before the caller's last Take. A different count means something arrived
  // since, so the caller should look again instead of sleeping.
  if (m_changes != seen) return;
  if (m_timers.empty()) {
    m_cv.wait(g, [&] { return m_changes != seen; });
    return;
  }
  const uint64_t due = std::min_element(m_timers.begin(), m_timers.end(),
                                        [](const Timer& a, const Timer& b) { return a.due < b.due; })->due;
  const uint64_t now = GetTickCount64();
  if (due <= now) return;
  // A test clock moves only when the test moves it: look again soon.
  const uint64_t wait = km::platform::IsTestClockSet() ? std::min<uint64_t>(due - now, 10) : due - now;
  // With the nearest timer 500 ms away this sleeps up to 500 ms, or 10 ms under a test clock. It
  // may return with no change, and GetMessage then loops back to Take.
  m_cv.wait_for(g, std::chrono::milliseconds(wait), [&] { return m_changes != seen; });
}

DWORD ThreadQueue::Status(UINT flags) {
  bool paint = WindowNeedingPaint(m_tid, nullptr) != nullptr;
  std::lock_guard<std::mutex> g(m_lock);
  UINT now = 0;
  if (!m_posted.empty() || m_quit) now |= QS_POSTMESSAGE;
  for (const auto& m : m_input) now |= BitsForInput(m.message);
  if (!m_sent.empty()) now |= QS_SENDMESSAGE;
  if (paint) now |= QS_PAINT;
  const uint64_t t = GetTickCount64();
  for (const auto& tm : m_timers)
    if (tm.due <= t) now |= QS_TIMER;
  UINT added = m_newBits;
  m_newBits = 0;
  // The high word holds what is waiting now, the low word what arrived since the last Take or
  // Status. One fresh post (QS_POSTMESSAGE, 8) gives 0x00080008, and an immediate second call
  // gives 0x00080000.
  return (static_cast<DWORD>(now & flags) << 16) | (added & flags);
}

UINT_PTR ThreadQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  // A period of 0 is raised to USER_TIMER_MINIMUM, 10 ms, so a timer cannot be permanently due.
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const uint64_t due = GetTickCount64() + elapse;
  std::unique_lock<std::mutex> g(m_lock);
  for (auto& t : m_timers) {
    // Same window and id restarts the existing timer. A thread timer with id 0 never matches, so
    // such a call always adds a new one.
    if (t.hwnd == hwnd && t.id == id && (hwnd || id != 0)) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = due;
      Changed(g, 0);
      // Zero means failure to the caller, so a window timer with id 0 reports 1.
      return hwnd ? (id ? id : 1) : id;
    }
  }
  if (!hwnd) {
    // A fresh id that no thread timer of this queue uses.
    do {
      // The id passed in is dropped for a new thread timer, so callers must keep the returned one.
      // After 0x7FFF the counter returns to 1, and the loop passes over ids still in use.
      id = m_nextThreadTimer++;
      if (m_nextThreadTimer > 0x7FFF) m_nextThreadTimer = 1;
    } while (std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; }));
  }
  m_timers.push_back(Timer{hwnd, id, elapse, proc, due});
  Changed(g, 0);
  return hwnd ? (id ? id : 1) : id;
}

bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == m_timers.end()) return false;
  m_timers.erase(it);
  // A WM_TIMER already posted for it stays; none is generated any more.
  return true;
}

void ThreadQueue::KillWindowTimers(HWND hwnd) {
  std::lock_guard<std::mutex> g(m_lock);
  std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

bool ThreadQueue::HasTimers() {
  std::lock_guard<std::mutex> g(m_lock);
  return !m_timers.empty();
}

void ThreadQueue::Abandon() {
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_abandoned = true;
    // Setting the flag and taking the sends under one lock means a concurrent Send is either
    // refused or answered below.
    pending.swap(m_sent);
    m_posted.clear();
    m_input.clear();
    m_timers.clear();
  }
  // A result of 0 releases senders blocked in WaitForReply. Complete locks the sender's queue, so
  // this queue's lock must be free first, or two ending threads could block each other.
  for (auto& sm : pending) Complete(sm, 0);
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto q = QueueOfThread(idThread);
  if (!q || !q->Post(MSG{nullptr, Msg, wParam, lParam, TickCount(), CursorPosition()})) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread itself and carries a null hwnd.
  if (!hWnd) return PostThreadMessage(CurrentThreadId(), Msg, wParam, lParam);
  DWORD tid = WindowThread(hWnd);
  auto q = tid ? QueueOfThread(tid) : nullptr;
  if (!q || !q->Post(MSG{hWnd, Msg, wParam, lParam, TickCount(), CursorPosition()})) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

void PostQuitMessage(int nExitCode) { CurrentQueue()->PostQuit(nExitCode); }

namespace {

bool BadWindowFilter(HWND hWnd) {
  // Null (any window) and -1 (messages without a window) are valid filters, not handles to look
  // up.
  return hWnd && hWnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && WindowThread(hWnd) == 0;
}

}  // namespace

// Returns -1 for bad arguments, 0 for WM_QUIT and 1 otherwise, so a loop that tests only for
// non-zero keeps running on errors.
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg || BadWindowFilter(hWnd)) {
    SetLastError(lpMsg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto q = CurrentQueue();
  Filter f{hWnd, wMsgFilterMin, wMsgFilterMax};
  for (;;) {
    uint64_t seen = q->Changes();
    if (q->Take(lpMsg, f, true)) break;
    q->WaitForChange(seen);
  }
  RunGetMessageHooks(lpMsg, true);
  // Saved after the hooks, so GetMessageTime and GetMessagePos describe the message as the caller
  // receives it.
  t_lastMessage = *lpMsg;
  return lpMsg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg || BadWindowFilter(hWnd)) {
    SetLastError(lpMsg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!CurrentQueue()->Take(lpMsg, Filter{hWnd, wMsgFilterMin, wMsgFilterMax}, (wRemoveMsg & PM_REMOVE) != 0))
    return FALSE;
  RunGetMessageHooks(lpMsg, (wRemoveMsg & PM_REMOVE) != 0);
  t_lastMessage = *lpMsg;
  return TRUE;
}

BOOL WaitMessage() {
  auto q = CurrentQueue();
  uint64_t seen = q->Changes();
  MSG m;
  // Peeks without removing, so a message already waiting ends the call at once and stays for the
  // next GetMessage.
  if (!q->Take(&m, Filter{}, false)) q->WaitForChange(seen);
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) { return CurrentQueue()->Status(flags); }

LONG GetMessageTime() { return static_cast<LONG>(t_lastMessage.time); }

DWORD GetMessagePos() {
  // Each coordinate is cut to a signed 16-bit half, x low and y high: (-5, 10) becomes 0x000AFFFB.
  return static_cast<DWORD>(MAKELONG(static_cast<SHORT>(t_lastMessage.pt.x), static_cast<SHORT>(t_lastMessage.pt.y)));
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  if (hWnd) {
    DWORD tid = WindowThread(hWnd);
    if (!tid) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (tid != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);  // a window's timers belong to its own thread
      return 0;
    }
  }
  // The checks above make the window's thread the current one, so this is the queue that will
  // deliver its WM_TIMER.
  return CurrentQueue()->SetTimer(hWnd, nIDEvent, uElapse, lpTimerFunc);
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  // Only the calling thread's queue is searched, so a timer on another thread's live window ends
  // in ERROR_INVALID_PARAMETER.
  if (!CurrentQueue()->KillTimer(hWnd, uIDEvent)) {
    SetLastError(hWnd && !WindowThread(hWnd) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// Does by hand what thread exit would do, for a thread kept for reuse: the next routine gets a new
// queue on first use and does not see the last message of the previous one.
void km::platform::internal::EndThreadQueue() {
  km::platform::ui::t_attachment.End();
  km::platform::ui::t_lastMessage = MSG{};
}
