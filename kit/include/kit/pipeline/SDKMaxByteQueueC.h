// SDKMaxByteQueueC: a queue with a byte budget that pauses its producer.
//
// Only data messages count. A put that takes the bytes held above the limit (unsigned) waits,
// after the message is queued, until the consumer has taken enough to bring the total back to the
// limit or below. A limit of 0 (the initial one) pauses after every data message until it is
// taken; 0xFFFFFFFF never pauses.
#pragma once

#include <cstdint>

#include "kit/pipeline/SDKQueueC.h"

class SDKMaxByteQueueC : public SDKQueueC {
 public:
  SDKMaxByteQueueC();
  ~SDKMaxByteQueueC() override;

  SDKMsgC* GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) override;
  // May wait without limit for the consumer; a failed wait throws ZON_ERR_TIMEOUT.
  void PutBuffer(SDKMsgC* pMsg) override;

  void SetMaxBytes(DWORD dwLimit);
  DWORD GetMaxBytes();
  // Data bytes queued now.
  DWORD GetBytesHeld();

 private:
  CRITICAL_SECTION m_BudgetLock;
  HANDLE m_hBudgetEvent;  // auto-reset: wakes a paused producer
  DWORD m_dwCount = 0;
  DWORD m_dwMaxCount = 0;
};
