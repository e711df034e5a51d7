// The driver timer: a thread timer without a window, on the message loop of the thread that
// starts it (the host thread). Its procedure finds its driver through the module's driver list,
// so a timer that outlives its driver finds nothing and does nothing.
#include "classlib/DriverLog.h"
#include "driver/object/DriverList.h"
#include "driver/object/SDKDriverC.h"
#include "platform/messages.h"

namespace {

void DriverTimerProc(HWND, UINT, UINT_PTR uTimerId, DWORD) {
  if (SDKDriverC* driver = km::driver::DriverList::Module().FindByTimer(uTimerId)) driver->OnDriverTimer();
}

}  // namespace

void SDKDriverC::StartDriverTimer(UINT uElapse, bool bImmediate) {
  if (pM->m_uDriverTimer != 0) return RestartDriverTimer(uElapse, bImmediate);
  if (bImmediate) OnDriverTimer();
  pM->m_uDriverTimer = SetTimer(nullptr, 0, uElapse, &DriverTimerProc);
}

void SDKDriverC::StopDriverTimer() {
  if (!pM || pM->m_uDriverTimer == 0) return;
  KillTimer(nullptr, pM->m_uDriverTimer);
  pM->m_uDriverTimer = 0;
}

void SDKDriverC::RestartDriverTimer(UINT uElapse, bool bImmediate) {
  StopDriverTimer();
  StartDriverTimer(uElapse, bImmediate);
}

// Keeps the connection of a long batch alive.
void SDKDriverC::OnDriverTimer() {
  if (m_bStarted && m_bScanning.load()) TestUnitReady();
}
