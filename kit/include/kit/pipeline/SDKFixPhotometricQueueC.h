// The photometric stage: uncompressed pages reach the consumer with their photometric sense
// normalised. Grey or bitonal data sent with PhotoMetric 1 is complemented and announced as
// PhotoMetric 0; RGB data is announced as PhotoMetric 2 and complemented when it was sent as 0.
// The new PhotoMetric tag goes ahead of the page's first data whenever the data is complemented or
// the page has more than one sample per pixel.
#pragma once

#include "kit/pipeline/SDKFixLineOrderQueueC.h"

class SDKFixPhotometricQueueC : public SDKFixLineOrderQueueC {
 public:
  SDKMsgC* GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) override;

  // Complements dwCount bytes in place through the runtime's invert; throws its code when the
  // runtime fails.
  static void InvertData(uint8_t* pData, uint32_t dwCount);

 private:
  SDKHeldQueueC m_Ready;
  int32_t m_lPhotometric = 0;
  int32_t m_lCompression = 1;
  int32_t m_lSamples = 1;
  bool m_bWindowOpen = false;
  bool m_bInvert = false;
};
