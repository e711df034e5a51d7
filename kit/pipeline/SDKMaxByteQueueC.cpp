// SDKMaxByteQueueC: the byte budget around the queue.
#include "kit/pipeline/SDKMaxByteQueueC.h"

#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "platform/handles.h"

namespace {

// Limits how many bytes of data may wait in the queue. PutBuffer adds a block's size and stops the
// calling thread once the total passes m_dwMaxCount; GetBuffer subtracts the size and sets the
// event when the total drops back to the limit or below. Other messages count as 0 bytes and do
// not pause the producer. m_BudgetLock guards both the total and the limit.
DWORD DataBytes(const SDKMsgC* msg) {
  if (!msg || msg->GetType() != SDK_MSG_DATA) return 0;
  return static_cast<const SDKMsgDataBaseC*>(msg)->GetSize();
}

}  // namespace

SDKMaxByteQueueC::SDKMaxByteQueueC() {
  InitializeCriticalSection(&m_BudgetLock);
  // Auto-reset: a signal set before the producer reaches its wait is kept, and one wait uses it
  // up.
  m_hBudgetEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
}

SDKMaxByteQueueC::~SDKMaxByteQueueC() {
  if (m_hBudgetEvent) CloseHandle(m_hBudgetEvent);
  DeleteCriticalSection(&m_BudgetLock);
}

void SDKMaxByteQueueC::SetMaxBytes(DWORD dwLimit) {
  EnterCriticalSection(&m_BudgetLock);
  m_dwMaxCount = dwLimit;
  LeaveCriticalSection(&m_BudgetLock);
}

DWORD SDKMaxByteQueueC::GetMaxBytes() {
  EnterCriticalSection(&m_BudgetLock);
  DWORD limit = m_dwMaxCount;
  LeaveCriticalSection(&m_BudgetLock);
  return limit;
}

DWORD SDKMaxByteQueueC::GetBytesHeld() {
  EnterCriticalSection(&m_BudgetLock);
  DWORD held = m_dwCount;
  LeaveCriticalSection(&m_BudgetLock);
  return held;
}

// The bytes are counted before the message becomes visible, so the consumer never subtracts
// bytes that were not yet added.
void SDKMaxByteQueueC::PutBuffer(SDKMsgC* pMsg) {
  DWORD size = DataBytes(pMsg);
  EnterCriticalSection(&m_BudgetLock);
  m_dwCount += size;
  bool pause = size != 0 && m_dwCount > m_dwMaxCount;
  DWORD held = m_dwCount;
  LeaveCriticalSection(&m_BudgetLock);
  // Queued before the pause, so the consumer can take this block and bring the total down. Waiting
  // first would hang on a block larger than the limit.
  SDKQueueC::PutBuffer(pMsg);
  if (!pause) return;
  SDKPrint(SDK_TRACE_UNKNOWN, "Buffer = %lu; Pausing\n", static_cast<unsigned long>(held));
  SDKPrint(SDK_TRACE_UNKNOWN, "MaxCountSemaphore about to wait\n");
  if (WaitForSingleObject(m_hBudgetEvent, INFINITE) != WAIT_OBJECT_0) {
    SDKPrint(SDK_TRACE_UNKNOWN, "MaxCountSemaphore returning timeout\n");
    // The message is already in the queue at this point, so the caller must not delete it.
    throw ZON_ERR_TIMEOUT;
  }
  SDKPrint(SDK_TRACE_UNKNOWN, "MaxCountSemaphore wait over\n");
}

SDKMsgC* SDKMaxByteQueueC::GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  SDKMsgC* msg = SDKQueueC::GetBuffer(lTimeout, lpfnYield, lCategory);
  DWORD size = DataBytes(msg);
  if (size == 0) return msg;
  EnterCriticalSection(&m_BudgetLock);
  // With a limit of 100 and 130 held, taking 80 leaves 50 and sets the event; the next take starts
  // below the limit and does not.
  bool wasOver = m_dwCount > m_dwMaxCount;
  m_dwCount -= size;
  bool restart = wasOver && m_dwCount <= m_dwMaxCount;
  DWORD held = m_dwCount;
  LeaveCriticalSection(&m_BudgetLock);
  if (restart) {
    SDKPrint(SDK_TRACE_UNKNOWN, "Buffer == %lu; Restarting\n", static_cast<unsigned long>(held));
    SDKPrint(SDK_TRACE_UNKNOWN, "MaxCountSemaphore about to be set\n");
    SetEvent(m_hBudgetEvent);
  }
  return msg;
}
