// SDKQueueC: pipeline messages handed from one thread to another.
//
// A queue links the messages themselves (it allocates nothing), under a critical section, with a
// manual-reset event set when a message arrives in an empty queue. The first message put is the
// first taken. Producers may be several; each queue has one consumer.
//
// The consumer waits in steps of 100 ms and calls the host's yield callback, when it has one,
// before every look, so the host stays responsive while it waits; a negative answer of the
// callback is thrown as the error code.
#pragma once

#include <cstdint>

#include "platform/sync.h"
#include "platform/types.h"

class SDKMsgC;

// The host's yield callback: no arguments, a negative answer cancels.
using SDKYieldProc = int32_t (*)();

class SDKQueueC {
 public:
  SDKQueueC();
  // Deletes the messages still queued.
  virtual ~SDKQueueC();
  SDKQueueC(const SDKQueueC&) = delete;
  SDKQueueC& operator=(const SDKQueueC&) = delete;

  // The first message, unlinked and owned by the caller. lTimeout in milliseconds; 0 or less
  // waits without limit; null when a positive time-out has passed (up to one wait step late).
  // Throws the yield callback's negative answer. Traces under lCategory.
  virtual SDKMsgC* GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory);
  // Appends the message, which the queue holds until it is taken. A null message is ignored.
  virtual void PutBuffer(SDKMsgC* pMsg);
  virtual bool IsEmpty();

 protected:
  // The first message, unlinked, or null when the queue is empty.
  SDKMsgC* Unlink();

 private:
  CRITICAL_SECTION m_Lock;
  HANDLE m_hEvent;
  SDKMsgC* m_Head = nullptr;
  SDKMsgC* m_Tail = nullptr;
};
