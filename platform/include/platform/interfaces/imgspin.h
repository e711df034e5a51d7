// The maker's image-rotation library ("ImgSpin.dll"): its parameter record and exports, declared
// once for the library and its callers.
//
// The scanner measures where the four corners of the sheet lie in the scanned image; the library
// straightens the page from them. fnGetPaperSize gives the paper's size in pixels (the mean
// lengths of opposite edges of the corner quadrilateral). fnImgRotate3 maps the quadrilateral
// onto a rectangle of the paper's size at the destination's top-left corner (bilinear in both the
// mapping and the sampling), held to the output width and height; fnImgRotate2 stretches it over
// the whole output area (the fit variant). Pixels the source does not reach are left as the
// destination holds them. Both rotations answer 0, or -1 for a record or layout they cannot use
// (record too small, bits per pixel other than 8 or 24, a null address, an output area larger
// than the destination, a degenerate quadrilateral).
//
// 8 bits per pixel: one grey sample; 24: three samples per pixel in pixel order.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace km::imgspin {

// The record the driver passes by address to every function. 136 bytes in the 32-bit original;
// in memory here the two pixel addresses are pointer-sized, so the record is larger and dwSize
// holds sizeof(RotateParams). The other fields keep their order.
struct RotateParams {
  DWORD dwSize;
  BYTE* pSource;
  int32_t lSourceLineBytes;  // all planes of one line
  int32_t lSourceHeight;
  int32_t alReserved16[4];
  BYTE* pDestination;
  int32_t lDestinationLineBytes;
  int32_t lDestinationHeight;
  int32_t alReserved44[2];
  int32_t lOutputWidth;   // the area of the destination the rotation writes
  int32_t lOutputHeight;
  int32_t lSlantX;
  int32_t lSlantY;
  int32_t lLeftTopX;  // corners in pixels of the source
  int32_t lLeftTopY;
  int32_t lLeftBottomX;
  int32_t lLeftBottomY;
  int32_t lRightTopX;
  int32_t lRightTopY;
  int32_t lRightBottomX;
  int32_t lRightBottomY;
  int32_t lBitsPerPixel;
  BYTE bPrecise;
  BYTE abReserved105[3];
  int32_t lSourceWidth;
  int32_t lDestinationWidth;
  int32_t lOne;        // 1
  int32_t lDegrees;    // 180
  int32_t lXResolution;
  int32_t lYResolution;
  int32_t lReserved132;
};

// The paper's size in pixels.
struct PaperSize {
  int32_t cx;
  int32_t cy;
};

using GetPaperSizeFn = int32_t (*)(RotateParams* pParams, PaperSize* pSize);
using ImgRotateFn = int32_t (*)(RotateParams* pParams);

}  // namespace km::imgspin
