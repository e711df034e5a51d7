// Thread message hooks of the "get message" kind.
#include "platform/ui/hooks.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "hooks_impl.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "queue.h"

namespace km::platform::ui {
namespace {

struct Hook {
  HHOOK handle;
  DWORD thread;
  HOOKPROC proc;
};

struct HookTable {
  // Guards the list and the handle counter, which threads share.
  std::mutex lock;
  std::vector<Hook> hooks;  // newest first
  uintptr_t next = 0x7000;
};

HookTable& Hooks() {
  static HookTable* table = new HookTable;
  return *table;
}

// The procedure of the hook after `after` in the calling thread's chain (the first with null).
HOOKPROC NextHook(HHOOK after, HHOOK& handle) {
  // The lock ends with this search, before the caller runs the procedure. A hook may therefore
  // call CallNextHookEx or unhook itself without locking the mutex twice.
  auto& t = Hooks();
  std::lock_guard<std::mutex> g(t.lock);
  const DWORD self = CurrentThreadId();
  // A null start accepts the thread's first hook. Otherwise the walk must pass `after` first, so a
  // handle no longer installed yields null.
  bool found = after == nullptr;
  for (const Hook& h : t.hooks) {
    if (h.thread != self) continue;
    if (found) {
      handle = h.handle;
      return h.proc;
    }
    if (h.handle == after) found = true;
  }
  return nullptr;
}

}  // namespace

// Only the newest hook is run here; older ones get the message when it calls CallNextHookEx.
void RunGetMessageHooks(MSG* message, bool removed) {
  HHOOK handle = nullptr;
  if (HOOKPROC proc = NextHook(nullptr, handle))
    proc(HC_ACTION, removed ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(message));
}

size_t HookCount() {
  auto& t = Hooks();
  std::lock_guard<std::mutex> g(t.lock);
  return t.hooks.size();
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

HHOOK SetWindowsHookEx(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId) {
  const DWORD self = CurrentThreadId();
  // Thread id 0 stands for the calling thread here; a hook on another thread is refused.
  if (idHook != WH_GETMESSAGE || !lpfn || (dwThreadId != 0 && dwThreadId != self)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& t = Hooks();
  std::lock_guard<std::mutex> g(t.lock);
  // Handles count up and are not reused after an unhook, so a stale one cannot name a newer hook.
  HHOOK handle = reinterpret_cast<HHOOK>(t.next++);
  // Inserting at the front keeps the newest-first order that NextHook walks.
  t.hooks.insert(t.hooks.begin(), Hook{handle, self, lpfn});
  return handle;
}

LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
  HHOOK handle = nullptr;
  HOOKPROC proc = NextHook(hhk, handle);
  return proc ? proc(nCode, wParam, lParam) : 0;
}

BOOL UnhookWindowsHookEx(HHOOK hhk) {
  auto& t = Hooks();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = std::find_if(t.hooks.begin(), t.hooks.end(), [hhk](const Hook& h) { return h.handle == hhk; });
  if (it == t.hooks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t.hooks.erase(it);
  return TRUE;
}
