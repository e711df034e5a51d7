// The line-order stage: puts data delivered per colour plane back in line order.
//
// A data message's value is its plane: 0 and 4 are ordinary data and pass at once; 1, 2 and 3
// (red, green, blue) wait until each plane has a message, then go on as one row red, green, blue;
// a negative plane is deferred to the end of the window (as plane -p), planes 5 to 8 go to a side
// queue (as planes 1 to 4) that the window's end releases after the deferred data. A window done
// waits until both are empty. An error other than the batch separator, and the scan done, drop
// what the stage holds.
#pragma once

#include "kit/pipeline/SDKDeferErrorQueueC.h"

class SDKFixLineOrderQueueC : public SDKThresholdQueueC {
 public:
  SDKMsgC* GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) override;

 private:
  // The next message to work on: held back data of an ending window first, else from below.
  SDKMsgC* NextMessage(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory);
  void DropPlanes();

  SDKHeldQueueC m_Output;
  SDKHeldQueueC m_Deferred;
  SDKHeldQueueC m_Side;
  SDKHeldQueueC m_Planes[3];
  SDKMsgC* m_pPendingDone = nullptr;
  bool m_bWindowOpen = false;

 public:
  ~SDKFixLineOrderQueueC() override;
};
