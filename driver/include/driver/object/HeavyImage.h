// HEAVYIMAGEINFO: one description of a scan that covers every scan window of a page, so that the
// scanner scans each side once and each window is cut from that scan later. It holds the union
// of the windows' areas at the highest resolution, the largest bit depth, and the dither,
// drop-out, colour-emphasis and text-enhancement choices that the windows share.
//
// Every field is 32 bits, so the record is 88 bytes whatever the compiler; it is built and read
// only in memory. A field starting with b is a 0/1 flag telling whether the value after it
// is present.
#pragma once

#include <cstdint>

struct HEAVYIMAGEINFO {
  int32_t bValid = 0;    // filled from a window; a merge leaves it 0
  int32_t bHasArea = 0;  // the area fields are meaningful
  int32_t lXpos = 0;     // area in pixels at lXResolution x lYResolution
  int32_t lYpos = 0;
  int32_t lWidth = 0;
  int32_t lHeight = 0;
  int32_t lBps = 0;  // bits per sample
  int32_t lSpp = 0;  // samples per pixel
  int32_t lXResolution = 0;
  int32_t lYResolution = 0;
  int32_t bHasDither = 0;
  int32_t lDither = 0;  // index of the dither choice
  int32_t bHasDropOutFront = 0;
  int32_t bHasDropOutBack = 0;
  int32_t lDropOutFront = 0;
  int32_t lDropOutBack = 0;
  int32_t bHasColorEmphasisFront = 0;
  int32_t bHasColorEmphasisBack = 0;
  int32_t lColorEmphasisFront = 0;
  int32_t lColorEmphasisBack = 0;
  int32_t bHasAE = 0;
  int32_t AE_mode = 0;  // text-enhancement mode

  friend bool operator==(const HEAVYIMAGEINFO&, const HEAVYIMAGEINFO&) = default;
};
static_assert(sizeof(HEAVYIMAGEINFO) == 88);

// Writes the record's values to the driver log, one line each, when the log is on.
void DumpHeavyImage(const HEAVYIMAGEINFO& record);
