// The pack stage: uncompressed lines reach the consumer without the scanner's line padding, and
// colour lines sent as three plane lines (PlanarConfiguration 5000) reach it joined, announced as
// PlanarConfiguration 1. The line alignment comes with the private tag 0xA05F, which this stage
// consumes. Padding is removed in place; joined lines are collected in 64 KB blocks.
#pragma once

#include "kit/pipeline/SDKFixPhotometricQueueC.h"
#include "kit/pipeline/SDKPackCodecC.h"

class SDKFixPackQueueC : public SDKFixPhotometricQueueC {
 public:
  ~SDKFixPackQueueC() override;
  SDKMsgC* GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) override;

  // Removes the padding after every dwLineBytes bytes of data, in place, going on from where the
  // previous block ended; answers the bytes kept.
  uint32_t StripPadding(uint8_t* pData, uint32_t dwCount);

 private:
  enum Mode { Pass = 0, JoinPlanes = 1, Strip = 2 };
  void StartPage();
  // Feeds a block to the codec; the block is deleted once used up.
  void Join(SDKMsgDataBaseC* pData);
  void QueueOutput();

  SDKHeldQueueC m_Ready;
  sdkstage::PageFormat m_Format;
  int32_t m_lAlignment = 1;
  bool m_bWindowOpen = false;
  Mode m_eMode = Pass;
  uint32_t m_dwLineBytes = 0;
  uint32_t m_dwPadding = 0;
  uint32_t m_dwLeft = 0;  // bytes left in the current line part (data or padding)
  bool m_bInPadding = false;
  SDKMsgDataBaseC* m_pOut = nullptr;
  uint32_t m_dwOutPos = 0;
  SDKPackCodecC m_Codec;
};
