// CCritSec, a critical section, and CCritSecLock, which holds one for the length of a block.
// Sections are re-entrant for the thread that holds them and have no time-out.
#pragma once

#include "platform/sync.h"

class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&m_cs); }
  ~CCritSec() { DeleteCriticalSection(&m_cs); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Enter() { EnterCriticalSection(&m_cs); }
  // Enters the section unless another thread holds it; true when the calling thread now holds it
  // (a re-entrant take included) and must Leave it.
  bool TryEnter() { return TryEnterCriticalSection(&m_cs) != FALSE; }
  void Leave() { LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};

// Enters the section on construction (returning only once the calling thread holds it) and
// leaves it on every exit from the block, a thrown error code included.
class CCritSecLock {
 public:
  explicit CCritSecLock(CCritSec& section) : m_pSection(&section) { m_pSection->Enter(); }
  ~CCritSecLock() { m_pSection->Leave(); }
  CCritSecLock(const CCritSecLock&) = delete;
  CCritSecLock& operator=(const CCritSecLock&) = delete;

 private:
  CCritSec* m_pSection;
};
