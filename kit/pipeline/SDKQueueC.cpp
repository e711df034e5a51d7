// SDKQueueC: the locked message list with its wake-up event.
#include "kit/pipeline/SDKQueueC.h"

#include <cstdint>

#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKTrace.h"
#include "platform/errors.h"
#include "platform/handles.h"
#include "platform/threads.h"
#include "platform/timeapi.h"

namespace {

// Hands messages from producer threads to a consumer in the order they were put. The messages are
// linked through their own m_pNext, and m_Lock guards the links. PutBuffer sets the event when an
// empty list gets a message; GetBuffer looks at the list and then waits in short steps, so that
// the yield callback and the timeout get their turn too. A message belongs to the queue until
// GetBuffer returns it, and the destructor deletes what is left.
constexpr DWORD kWaitStep = 100;  // ms between two looks at an empty queue

// The queue as the trace names it: the low 32 bits of its address.
unsigned QueueAddress(const SDKQueueC* queue) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(queue)); }

void TraceReturned(const SDKQueueC* queue, const SDKMsgC* msg, int32_t lCategory) {
  int32_t type = msg->GetType();
  const char* name = nullptr;
  switch (type) {
    case SDK_MSG_WINDOW_START: name = "WINDOW_START"; break;
    case SDK_MSG_WINDOW_DONE: name = "WINDOW_DONE"; break;
    case SDK_MSG_DATA: name = "DATA"; break;
    case SDK_MSG_ERROR: name = "ERROR"; break;
    case SDK_MSG_SCAN_DONE: name = "SCAN_DONE"; break;
    case SDK_MSG_TAG_ASCII: name = "TAG_ASCII"; break;
    case SDK_MSG_TAG_RAT: name = "TAG_RAT"; break;
    case SDK_MSG_BARDATAREADY: name = "BARDATAREADY"; break;
    case SDK_MSG_NEXTPAGE: name = "NEXTPAGE"; break;
    case SDK_MSG_ENDORSER_DATA_START: name = "ENDORSER_DATA_START"; break;
    case SDK_MSG_ENDORSER_DATA_READY: name = "ENDORSER_DATA_READY"; break;
    case SDK_MSG_TAG_LONG: {
      auto* tag = static_cast<const SDKMsgTagLongC*>(msg);
      SDKPrint(lCategory, "SDKQueueC(0x%x)::GetBuffer returning TAG_LONG wTag=0x%x  lValue=%d\n",
               QueueAddress(queue), tag->GetTag(), tag->GetValue());
      return;
    }
    default:
      SDKPrint(lCategory, "SDKQueueC(0x%x)::GetBuffer returning unknown message type %d\n",
               QueueAddress(queue), type);
      return;
  }
  SDKPrint(lCategory, "SDKQueueC(0x%x)::GetBuffer returning %s\n", QueueAddress(queue), name);
}

}  // namespace

SDKQueueC::SDKQueueC() {
  InitializeCriticalSection(&m_Lock);
  // Manual-reset, so it stays set until GetBuffer resets it.
  m_hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

SDKQueueC::~SDKQueueC() {
  while (SDKMsgC* msg = Unlink()) delete msg;
  if (m_hEvent) CloseHandle(m_hEvent);
  DeleteCriticalSection(&m_Lock);
}

SDKMsgC* SDKQueueC::Unlink() {
  EnterCriticalSection(&m_Lock);
  SDKMsgC* msg = m_Head;
  if (msg) {
    m_Head = msg->m_pNext;
    // Otherwise m_Tail would still point at a message that the caller now owns and may delete.
    if (!m_Head) m_Tail = nullptr;
    msg->m_pNext = nullptr;
  }
  LeaveCriticalSection(&m_Lock);
  return msg;
}

SDKMsgC* SDKQueueC::GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  DWORD start = GetTickCount();
  for (;;) {
    if (lpfnYield) {
      // Asked before a message is unlinked, so a negative answer can be thrown without losing one.
      int32_t answer = lpfnYield();
      if (answer < 0) {
        SDKPrint(lCategory, "SDKQueueC(0x%x)::GetBuffer got %d from lpfnYield; throwing\n", QueueAddress(this),
                 answer);
        throw answer;
      }
    }
    if (SDKMsgC* msg = Unlink()) {
      TraceReturned(this, msg, lCategory);
      return msg;
    }
    // Checked after the list, so a waiting message is returned even when time is up. The unsigned
    // difference stays right when the tick count wraps; a timeout of 0 or less waits without end.
    if (lTimeout > 0 && GetTickCount() - start > static_cast<DWORD>(lTimeout)) {
      SDKPrint(lCategory, "SDKQueueC(0x%x)::GetBuffer timed out; returning NULL\n", QueueAddress(this));
      return nullptr;
    }
    DWORD result = WaitForSingleObject(m_hEvent, kWaitStep);
    if (result == WAIT_OBJECT_0) {
      // Reset before the next look at the list: a message added in between is then found by
      // Unlink. Resetting after an empty look could wipe out its signal.
      ResetEvent(m_hEvent);
    } else if (result == WAIT_FAILED) {
      SDKPrint(lCategory, "SDKQueueC(0x%x)::GetBuffer wait failed (error %u)\n", QueueAddress(this),
               static_cast<unsigned>(GetLastError()));
      // A failed wait returns at once, and without this pause the loop would spin.
      Sleep(kWaitStep);
    }
  }
}

void SDKQueueC::PutBuffer(SDKMsgC* pMsg) {
  if (!pMsg) return;
  // Traced before linking, since a consumer may delete the message as soon as it is in the list.
  SDKPrint(SDK_TRACE_UNKNOWN, "SDKQueueC(0x%x)::PutBuffer type %d\n", QueueAddress(this), pMsg->GetType());
  EnterCriticalSection(&m_Lock);
  pMsg->m_pNext = nullptr;
  const bool wasEmpty = !m_Head;
  if (wasEmpty) {
    m_Head = m_Tail = pMsg;
  } else {
    m_Tail->m_pNext = pMsg;
    m_Tail = pMsg;
  }
  LeaveCriticalSection(&m_Lock);
  // Set outside the lock: the consumer it wakes unlinks the message without waiting for the lock.
  // A consumer that took the message before the event is set finds the queue empty on its next
  // look and waits again.
  if (wasEmpty) SetEvent(m_hEvent);
}

bool SDKQueueC::IsEmpty() {
  EnterCriticalSection(&m_Lock);
  // The answer can be out of date once the lock is released, if other threads use the queue.
  bool empty = m_Head == nullptr;
  LeaveCriticalSection(&m_Lock);
  return empty;
}
