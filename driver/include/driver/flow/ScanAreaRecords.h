// The page flow's records of scan areas: a side's scan area as the size detection announced it,
// a side's detected area in pixels and inches, and the image territory of a window.
#pragma once

#include <cstdint>

#include "kit/tags/SDKRatC.h"
#include "platform/types.h"

// A side's scan area: pixels at lResolution across and lYResolution down (0: lResolution).
// bSizeNotice: the record is set (the side's size was announced); bUseOffset: the detected area
// is shifted by the announced offset (the guide mark the blank-skip notice sets for the guide
// procedure, TagAutoSizeMedthod 2).
struct ScanArea {
  int32_t lXPosition = 0;
  int32_t lYPosition = 0;
  int32_t lWidth = 0;
  int32_t lLength = 0;
  int32_t lResolution = 0;
  int32_t lYResolution = 0;
  BYTE bSizeNotice = 0;
  BYTE bUseOffset = 0;

  void Clear() { *this = ScanArea{}; }
};

// A rectangle in pixels: position, width and length.
struct PixelRect {
  int32_t lX = 0;
  int32_t lY = 0;
  int32_t lWidth = 0;
  int32_t lLength = 0;
};

// A side's detected area: in pixels, its resolutions, the same area in inches, whether it is
// valid, and the page's rotation (0, 90, 180 or 270 degrees) when it was taken.
struct SideScanArea {
  PixelRect pixels;
  SDKRatC ratXResolution{0, 1};
  SDKRatC ratYResolution{0, 1};
  SDKRatC ratX{0, 1};
  SDKRatC ratY{0, 1};
  SDKRatC ratWidth{0, 1};
  SDKRatC ratLength{0, 1};
  BYTE bValid = 0;
  int32_t lRotation = 0;
};

// A window's image territory in pixels: the scanner's field, then the page image inside it; the
// ninth word is cleared by whoever fills the record.
struct ImageTerritoryData {
  int32_t ImageXPositionPLUS = 0;
  int32_t ImageYPositionPLUS = 0;
  int32_t ImageWidthPLUS = 0;
  int32_t ImageLengthPLUS = 0;
  int32_t TrueImageXPositionPLUS = 0;
  int32_t TrueImageYPositionPLUS = 0;
  int32_t TrueImageWidthPLUS = 0;
  int32_t TrueImageLengthPLUS = 0;
  int32_t lReserved = 0;
};

// The same area in inches, as the size detection reports it, with the same two flags.
struct ScanAreaInch {
  SDKRatC ratXPosition{0, 1};
  SDKRatC ratYPosition{0, 1};
  SDKRatC ratWidth{0, 1};
  SDKRatC ratLength{0, 1};
  BYTE bSizeNotice = 0;
  BYTE bUseOffset = 0;
};

// The scan area of the settings in pixels at the resolution of one territory computation; the
// three further words stay zero.
struct ScanAreaPixelData {
  int32_t lXPosition = 0;
  int32_t lYPosition = 0;
  int32_t lWidth = 0;
  int32_t lLength = 0;
  int32_t alReserved[3] = {};
};
