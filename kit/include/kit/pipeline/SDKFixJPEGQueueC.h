// The JPEG stage: with the private tag 0x7843 set (JPEG pages of a scanner whose marker segments
// need repair), a page of Compression 6 is collected up to its end and its marker segments are
// repaired before the consumer sees them: SOF0 gets the page's ImageWidth and ImageLength, and
// the page gets a JFIF APP0 segment with its XResolution (an APP0 of its own is overwritten, one
// is added ahead of the first other marker after SOI otherwise). The entropy-coded data after the
// markers passes unchanged.
//
// A repaired page reaches the consumer as: its window start and the tags before its first data,
// the segments and the data, then the tags and the window done that came after the first data.
#pragma once

#include <vector>

#include "kit/pipeline/SDKFixPaletteQueueC.h"

class SDKFixJPEGQueueC : public SDKFixPaletteQueueC {
 public:
  SDKMsgC* GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) override;

  // Size of the APP0 segment FillInApp0 writes.
  static constexpr uint32_t kApp0Bytes = 18;
  // Writes a JFIF 1.02 APP0 segment, density in dots per inch, no thumbnail.
  static void FillInApp0(uint8_t* pSegment, int32_t lResolution);

 private:
  void ProcessData();
  // The next marker segment of the collected data; false at the end of the markers.
  bool GetNextMarker(std::vector<uint8_t>& segment);
  // Makes dwNeeded bytes available after the parse position; bKeep keeps the parsed bytes.
  bool FillBuffer(uint32_t dwNeeded, bool bKeep);
  void PutSegment(const uint8_t* pBytes, uint32_t dwCount);
  void Deactivate();

  SDKHeldQueueC m_FixedQ;
  SDKHeldQueueC m_PendingData;
  SDKHeldQueueC m_Tail;
  bool m_bWindowOpen = false;
  bool m_bActive = false;
  bool m_bRepair = false;
  int32_t m_lCompression = 1;
  int32_t m_lWidth = 0;
  int32_t m_lLength = 0;
  int32_t m_lXResolution = 0;
  std::vector<uint8_t> m_Data;  // the collected bytes
  uint32_t m_lCurDataPosition = 0;
};
