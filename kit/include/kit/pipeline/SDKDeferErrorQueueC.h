// The lowest fix-up stages of the scan queue.
//
// SDKDeferErrorQueueC holds a page's opening messages (window start, tags) until its first data,
// so that an error arriving before any data replaces the page: the consumer then sees the error
// alone. It also drops pages marked for skipping (long tag 0x783D != 0): nothing of such a page
// reaches the consumer, and its window done still releases the scan-ahead count.
//
// SDKThresholdQueueC changes nothing; its PutBuffer traces each message put into the scan queue.
#pragma once

#include "kit/pipeline/SDKScanQueueC.h"
#include "kit/pipeline/SDKStageSupport.h"

class SDKDeferErrorQueueC : public SDKScanQueueC {
 public:
  SDKMsgC* GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) override;

 private:
  bool m_bHold = false;
  bool m_bDiscard = false;
  SDKHeldQueueC m_Held;
};

class SDKThresholdQueueC : public SDKDeferErrorQueueC {
 public:
  void PutBuffer(SDKMsgC* pMsg) override;
};
