// Timer: the wait timer of the private record (m_ManualFeedPanelWait), by which the page flow
// waits for the operator after a manual feed.
//
// It keeps a time-out in milliseconds, the tick count at its start and whether it runs, and, for
// the manual-feed wait, the id and value its start was given (the kept document place and the
// process code) and a second id that a partial reset keeps. Elapsed time is the unsigned
// difference of 32-bit tick counts, so a wait across the wrap of the tick count measures right.
#pragma once

#include "platform/types.h"

class Timer {
 public:
  // Cleared (ids -1, value 0, stopped) with the time-out 10,000 ms.
  Timer() {
    Reset(true);
    TimerSet(10000);
  }

  // The time-out in milliseconds.
  void TimerSet(DWORD dwMilliseconds) { m_lTimeout = static_cast<LONG>(dwMilliseconds); }
  // Starts now, keeping the ids and value.
  void Start();
  // Starts now with an id and a value.
  void Start(LONG lId, LONG lValue);
  // True while running and fewer than the time-out's milliseconds passed since the start;
  // otherwise the timer is cleared (the second id kept) and the answer is false.
  bool IsRunning();
  bool Wait() { return IsRunning(); }
  // Id -1, value 0, start 0, stopped; the second id is kept.
  void ClearTimer() { Reset(false); }
  // As ClearTimer, and with bFull the second id -1 too.
  void Reset(bool bFull);

  LONG m_lId = -1;
  LONG m_lSecondId = -1;
  LONG m_lValue = 0;
  LONG m_lTimeout = 10000;
  DWORD m_dwStartTick = 0;
  BYTE m_bRunning = 0;
};
