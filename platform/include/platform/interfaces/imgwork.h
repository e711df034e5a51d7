// The maker's punch-hole remover ("ImgWork.dll"): its records and exports, declared once for the
// library and its callers.
//
// A punch hole shows on a 1-bit page (a set bit black) as a dark disc near an edge of the page:
// a connected dark shape that lies within 25 mm of an edge, measures 4 to 10 mm either way, is
// about as wide as high and fills about π/4 of its box. The hole functions fill such discs with
// white. ImgDeleteHole1 works on one image in place, in all four bands (mode 1 is a dithered
// page, 0 a thresholded one). ImgDeleteHole2 copies the source into the destination (same geometry)
// and works on the destination in all four bands; a destination of another resolution or of 8
// or 24 bits per pixel keeps its pixels, and the discs found in the source are erased from it
// at its scale with the colour of the paper around them. The masked form only fills discs whose
// body (the disc without its rim of one pixel, which a scan at another resolution draws a pixel
// wider or narrower) lies wholly on set bits of the mask (in the destination's geometry). Both
// answer the discs
// filled, or -1 for an image or record they cannot use (a source or mask not of 1 bit, a buffer
// too small for its lines, a record too small).
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace km::imgwork {

// An in-memory record: the pixel address is pointer-sized.
struct HoleImage {
  BYTE* pPixels;
  int32_t lWidth;
  int32_t lHeight;
  int32_t lSync;
  int32_t lSize;        // lSync x lHeight
  int32_t lResolution;  // dpi, the larger of the two
  int32_t lBitsPerPixel;
  int32_t lPlanar;
};

struct Hole1Params {
  DWORD dwSize;
  int32_t lLevel;  // 128
  int32_t lMode;   // 0: a thresholded page, 1: a dithered one
};
static_assert(sizeof(Hole1Params) == 12);

// In memory: the mask's address is pointer-sized, so the record is larger than its ten fields.
struct Hole2Params {
  DWORD dwSize;
  int32_t lReserved2;
  int32_t lReserved3;
  int32_t lMasked;          // 1: pMask limits the work
  const HoleImage* pMask;
  int32_t alReserved6To10[5];
};

using DeleteHole1Fn = int32_t (*)(HoleImage* pImage, int32_t lReserved, Hole1Params* pParams);
using DeleteHole2Fn = int32_t (*)(HoleImage* pDestination, int32_t lReserved, HoleImage* pSource, Hole2Params* pParams);

}  // namespace km::imgwork
