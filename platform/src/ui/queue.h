// Private: the per-thread message queue behind messages.h, and the hooks by which the queue and
// the window system reach each other inside the library.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/messages.h"

namespace km::platform::ui {

// Thread ids and ticks of the queue. (Thread ids are the kernel's thread ids, as the threads
// service hands them out.)
DWORD CurrentThreadId();
bool ThreadIsAlive(DWORD tid);
DWORD TickCount();

class ThreadQueue;

// A message sent from another thread, waiting for the owner thread to handle it.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::shared_ptr<ThreadQueue> sender;
  bool done = false;  // guarded by the sender's queue mutex
  LRESULT result = 0;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  uint64_t due;  // on the tick count (GetTickCount64: the test clock while one is set)
};

struct Filter {
  HWND hwnd = nullptr;
  UINT min = 0;
  UINT max = 0;
  bool Accepts(UINT message) const;
};

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD tid) : m_tid(tid) {}
  DWORD Tid() const { return m_tid; }

  // False when the owner thread has ended and the queue no longer takes messages.
  bool Post(const MSG& msg);
  bool PostInput(const MSG& msg);
  void PostQuit(int code);
  // Queues a message sent from another thread; false when the owner has ended.
  bool Send(const std::shared_ptr<SentMessage>& sm);
  // Owner thread: handles every waiting sent message.
  void HandleSent();
  // Sender thread: handles messages sent to it while waiting for the reply to sm.
  LRESULT WaitForReply(const std::shared_ptr<SentMessage>& sm);
  void Complete(const std::shared_ptr<SentMessage>& sm, LRESULT result);

  // Owner thread: takes (or peeks) the next message that passes the filter.
  bool Take(MSG* out, const Filter& f, bool remove);
  // Owner thread: blocks until something arrives after `seen` or the next timer is due.
  void WaitForChange(uint64_t seen);
  uint64_t Changes();
  void Wake();  // something outside the queue changed (a window needs painting)

  DWORD Status(UINT flags);

  UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
  bool KillTimer(HWND hwnd, UINT_PTR id);
  void KillWindowTimers(HWND hwnd);
  bool HasTimers();

  // The owner has ended: pending sends are answered 0, later posts fail.
  void Abandon();

 private:
  // Records a change made under `held` (a lock of m_lock), releases it and wakes the threads
  // waiting on the queue: woken after the release, they find the lock free.
  void Changed(std::unique_lock<std::mutex>& held, UINT bits);
  std::optional<size_t> FindLocked(const std::deque<MSG>& q, const Filter& f);

  const DWORD m_tid;
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::deque<MSG> m_posted;
  std::deque<MSG> m_input;
  std::deque<std::shared_ptr<SentMessage>> m_sent;
  std::vector<Timer> m_timers;
  UINT_PTR m_nextThreadTimer = 1;
  bool m_quit = false;
  int m_quitCode = 0;
  bool m_abandoned = false;
  uint64_t m_changes = 0;
  UINT m_newBits = 0;
};

// The calling thread's queue (created on first use).
std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of a thread; created when the thread runs but has none yet. Null otherwise.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD tid);

// Hooks into the window system (defined with the windows).
// Owner thread of a window; 0 for no window.
DWORD WindowThread(HWND hwnd);
// True when w is `ancestor` itself or one of its descendants.
bool IsSelfOrDescendant(HWND ancestor, HWND w);
// A window of the thread that passes the filter and needs WM_PAINT, or null.
HWND WindowNeedingPaint(DWORD tid, HWND filter);
// Calls the window's procedure on the calling thread (0 for a window that is gone).
LRESULT CallWindowNow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Destroys the windows a thread leaves behind when it ends.
void DestroyThreadWindows(DWORD tid);
// An input message was taken from the queue: the thread's key state follows it.
void OnInputTaken(const MSG& msg);
// The cursor position in screen coordinates.
POINT CursorPosition();

}  // namespace km::platform::ui
