// Events: manual-reset and auto-reset.
#include "platform/errors.h"
#include "platform/sync.h"
#include "sync_internal.h"

namespace km::platform {
namespace {

// Keeps one signaled flag per event and lets waits consume or observe it under WaitLock(). The
// handle functions resolve a handle to an Event and call Set, Reset or Pulse, while waiting code
// tests the flag with IsSignaledLocked and claims it with TakeLocked. SignalObjectAndWait reaches
// Set through Signal.
class Event final : public Waitable, public internal::Signalable {
 public:
  Event(bool manualReset, bool signaled) : m_manualReset(manualReset), m_signaled(signaled) {}
  const char* Kind() const override { return "event"; }

  bool IsSignaledLocked(DWORD) override { return m_signaled; }
  Take TakeLocked(DWORD) override {
    // An auto-reset event lets one wait through per Set; a manual-reset event stays signaled until
    // Reset or Pulse.
    if (!m_manualReset) m_signaled = false;
    return Take::Acquired;
  }
  void UndoTakeLocked(DWORD) override { m_signaled = true; }

  void Set() {
    internal::ChangeLock g;
    if (m_signaled) return;  // whoever could take it has been woken already
    m_signaled = true;
    WakeWaitersLocked(this);
  }
  void Reset() {
    // A plain lock will do, since clearing the flag wakes nobody.
    std::lock_guard<std::mutex> g(WaitLock());
    m_signaled = false;
  }
  void Pulse() {
    internal::ChangeLock g;
    // Manual-reset releases the threads waiting now, auto-reset the first of them; the flag then
    // ends clear, so a later wait blocks.
    internal::PulseLocked(this, m_manualReset);
    m_signaled = false;
  }
  DWORD Signal() override {
    Set();
    return ERROR_SUCCESS;
  }

 private:
  const bool m_manualReset;
  bool m_signaled;  // guarded by WaitLock()
};

}  // namespace
}  // namespace km::platform

using km::platform::Event;
using km::platform::LookupHandleAs;

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  // The factory runs only for an unnamed event or an unused name; an existing event keeps its own
  // reset mode and state, whatever was passed here.
  return km::platform::internal::CreateNamed<Event>(lpName, [&] {
    return std::make_shared<Event>(bManualReset != FALSE, bInitialState != FALSE);
  });
}

HANDLE OpenEvent(DWORD, BOOL, LPCSTR lpName) { return km::platform::internal::OpenNamed<Event>(lpName); }

BOOL SetEvent(HANDLE hEvent) {
  auto event = LookupHandleAs<Event>(hEvent);
  if (!event) return FALSE;
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  auto event = LookupHandleAs<Event>(hEvent);
  if (!event) return FALSE;
  event->Reset();
  return TRUE;
}

BOOL PulseEvent(HANDLE hEvent) {
  auto event = LookupHandleAs<Event>(hEvent);
  if (!event) return FALSE;
  event->Pulse();
  return TRUE;
}
