// The palette stage: with colour reduction requested (tag 0x103F above 1, consumed here), an
// uncompressed RGB page reaches the consumer as a palette page with a fixed palette, announced by
// SamplesPerPixel 1, BitsPerSample (4 for 1-bit input, else 8), PhotoMetric 3 and ColorMap 0:
//   8-bit RGB: index 36 q(R) + 6 q(G) + q(B), q(v) = 6v / 256 (a 6x6x6 cube);
//   1-bit RGB: 4-bit index 4R + 2G + B, two pixels to a byte;
//   2-bit RGB: the code R G B itself (a 4x4x4 cube); 4-bit RGB: its colour in the 6x6x6 cube.
// RGB of any other depth passes unchanged, without the palette tags.
//
// Its PutBuffer traces every message put into the scan queue.
#pragma once

#include <vector>

#include "kit/pipeline/SDKConvert8to4C.h"

class SDKFixPaletteQueueC : public SDKConvert8to4C {
 public:
  ~SDKFixPaletteQueueC() override;
  SDKMsgC* GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) override;
  void PutBuffer(SDKMsgC* pMsg) override;

  // 8-bit RGB to cube indices, dwPixels pixels.
  static void IndexRGB8(const uint8_t* pRGB, uint8_t* pOut, uint32_t dwPixels);
  // The index table of 2-bit (64 codes) or 4-bit (4096 codes) RGB codes; throws ZON_ERR_SOFTWARE
  // when a code's colour is not in its palette.
  static std::vector<uint8_t> BuildLookup(int32_t lBits);

 private:
  void StartPage();
  void Convert(SDKMsgDataBaseC* pData);
  void ConvertRGB8(const uint8_t* pIn, uint32_t dwCount);
  void ConvertCodes(const uint8_t* pIn, uint32_t dwCount);
  void NewOutput();
  void QueueOutput();

  SDKHeldQueueC m_Ready;
  int32_t m_lWidth = 1728;
  int32_t m_lBits = 1;
  int32_t m_lSamples = 1;
  int32_t m_lMethod = 0;
  bool m_bWindowOpen = false;
  bool m_bActive = false;
  // Conversion state, carried from block to block.
  uint32_t m_dwWindow = 0;   // input bits not yet used
  int32_t m_lWindowBits = 0;
  int32_t m_lPixel = 0;      // pixels of the line done
  bool m_bLowNibble = false; // 1-bit input: the next index goes into the low nibble
  uint8_t m_Partial[3] = {};
  uint32_t m_dwPartial = 0;
  std::vector<uint8_t> m_Lookup;
  int32_t m_lLookupBits = 0;
  SDKMsgDataBaseC* m_pOut = nullptr;
  uint32_t m_dwOutPos = 0;
};
