// The wait timer of the private record.
#include "driver/settings/Timer.h"

#include "platform/timeapi.h"

// Times a wait by the system tick count, with an id and value attached; IsRunning clears it once
// expired.
void Timer::Start() {
  m_dwStartTick = GetTickCount();
  m_bRunning = 1;
}

void Timer::Start(LONG lId, LONG lValue) {
  m_lId = lId;
  m_lValue = lValue;
  Start();
}

bool Timer::IsRunning() {
  // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
  if (m_bRunning && GetTickCount() - m_dwStartTick < static_cast<DWORD>(m_lTimeout)) return true;
  ClearTimer();
  return false;
}

void Timer::Reset(bool bFull) {
  m_lId = -1;
  if (bFull) m_lSecondId = -1;
  m_lValue = 0;
  m_dwStartTick = 0;
  m_bRunning = 0;
}
