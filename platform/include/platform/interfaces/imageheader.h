// The image header the driver's image descriptor keeps and the maker's image libraries take:
// geometry, sample layout and the address of the pixels.
#pragma once

#include <cstddef>

#include "platform/types.h"

// This is an in-memory record: on this 64-bit build lpBuffer is pointer-sized, so the fields keep
// their order but not the 52-byte packing of the 32-bit record. Layout:
//   0 dwSize (= sizeof(IMAGEINFOHEADER), 64), 4 (padding), 8 lpBuffer, 16 lXOffset,
//   20 lYOffset, 24 lWidth, 28 lHeight, 32 lSync, 36 dwBufferSize, 40 lBps, 44 lSpp,
//   48 lRGBOrder, 52 lXResolution, 56 lYResolution, 60 (padding).
// It is never written to a file.
struct IMAGEINFOHEADER {
  DWORD dwSize;         // sizeof(IMAGEINFOHEADER)
  BYTE* lpBuffer;       // first byte of the top line
  LONG lXOffset;        // origin within a larger area, pixels
  LONG lYOffset;        // origin, lines
  LONG lWidth;          // pixels
  LONG lHeight;         // lines
  LONG lSync;           // bytes from one line to the next of one plane
  DWORD dwBufferSize;   // bytes of pixel data that belong to the image
  LONG lBps;            // bits per sample: 1, 8, 16 (12 in a few places)
  LONG lSpp;            // samples per pixel: 1 or 3
  LONG lRGBOrder;       // 0: the samples of a pixel lie together; 1: one plane line per sample
  LONG lXResolution;    // dots per inch
  LONG lYResolution;
};
static_assert(offsetof(IMAGEINFOHEADER, lpBuffer) == 8);
static_assert(offsetof(IMAGEINFOHEADER, lXOffset) == 16);
static_assert(offsetof(IMAGEINFOHEADER, dwBufferSize) == 36);
static_assert(offsetof(IMAGEINFOHEADER, lYResolution) == 56);
static_assert(sizeof(IMAGEINFOHEADER) == 64);
