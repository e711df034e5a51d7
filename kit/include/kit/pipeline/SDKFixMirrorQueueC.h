// The mirror stage: with the private tag 0x783F set, every uncompressed line reaches the consumer
// mirrored (1-bit and 4-bit pixels inside their bytes too, 24-bit pixels kept whole); with 0x7840
// set to a width other than the page's, every line is cut or widened to it (new bytes 0) and the
// new ImageWidth goes ahead of the data. Both tags are consumed here; this driver sends neither.
//
// Line sizes by bits per pixel: 1, 4, 8, 12 (line-packed only) and 24. A page of another format,
// and a mirrored page of 12 bits, passes unchanged, with a trace.
#pragma once

#include <vector>

#include "kit/pipeline/SDKFixPackQueueC.h"

class SDKFixMirrorQueueC : public SDKFixPackQueueC {
 public:
  ~SDKFixMirrorQueueC() override;
  SDKMsgC* GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) override;

  // Writes the mirror image of a line of dwBytes bytes, for lBitsPerPixel 1, 4, 8 or 24.
  static void MirrorLine(const uint8_t* pIn, uint8_t* pOut, uint32_t dwBytes, int32_t lBitsPerPixel);
  // Bytes of a line of lWidth pixels; 0 for a format the stage does not handle.
  static uint32_t LineBytes(int32_t lWidth, int32_t lBitsPerPixel, int32_t lPlanar);

 private:
  void StartPage();
  void Consume(SDKMsgDataBaseC* pData);
  void CompleteLine();
  void QueueOutput();

  SDKHeldQueueC m_Ready;
  sdkstage::PageFormat m_Format;
  bool m_bWindowOpen = false;
  bool m_bMirror = false;
  int32_t m_lOutputWidth = 0;
  bool m_bActive = false;
  uint32_t m_dwInLine = 0;
  uint32_t m_dwOutLine = 0;
  uint32_t m_dwDone = 0;   // bytes of the current input line so far
  uint32_t m_dwLines = 0;  // whole lines in the output message
  uint32_t m_dwCapacity = 0;
  SDKMsgDataBaseC* m_pOut = nullptr;
  std::vector<uint8_t> m_Line;  // the input line being gathered
};
