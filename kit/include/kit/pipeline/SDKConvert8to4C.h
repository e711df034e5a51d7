// The 8-to-4 stage: with the private tag 0x783B set (consumed here), an uncompressed page of
// 8-bit grey reaches the consumer as 4-bit grey, announced as BitsPerSample 4: two samples to a
// byte, the first in the high nibble; a line of odd width ends with a byte holding one sample.
#pragma once

#include "kit/pipeline/SDKFixMirrorQueueC.h"

class SDKConvert8to4C : public SDKFixMirrorQueueC {
 public:
  ~SDKConvert8to4C() override;
  SDKMsgC* GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) override;

  // Packs dwPairs pairs of 8-bit samples into dwPairs bytes of two high nibbles.
  static void PackPairs(const uint8_t* pIn, uint8_t* pOut, uint32_t dwPairs);

 private:
  void Convert(SDKMsgDataBaseC* pData);
  void Put(uint8_t byte);
  void QueueOutput();

  SDKHeldQueueC m_Ready;
  sdkstage::PageFormat m_Format;
  bool m_bWindowOpen = false;
  bool m_bEnable = false;
  bool m_bActive = false;
  uint32_t m_dwCount = 0;  // samples of the line taken
  bool m_bCarry = false;   // a sample waits for its partner from the next block
  uint8_t m_Carried = 0;
  SDKMsgDataBaseC* m_pOut = nullptr;
  uint32_t m_dwOutPos = 0;
};
