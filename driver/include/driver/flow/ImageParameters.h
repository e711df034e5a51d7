// The image parameters of a batch as the kept page data was scanned with: 23 signed 32-bit words,
// of which these are filled and compared (the others stay 0).
#pragma once

#include "kit/tags/SDKRatC.h"
#include "platform/types.h"

struct ImageParameterRecord {
  LONG lSamplesPerPixel = 0;  // recorded, not compared
  LONG lBitsPerSample = 0;    // recorded, not compared
  LONG lMode = 0;
  LONG lXResolution = 0;
  LONG lWidthNumerator = 0;
  LONG lWidthDenominator = 1;
  LONG lLengthNumerator = 0;
  LONG lLengthDenominator = 1;
  LONG nScanSide = 0;
  LONG lScanAhead = 0;
  LONG lSpreadSize = 0;
  LONG lRotationPage = 0;
  LONG lWindowsFront = 0;
  LONG lWindowsBack = 0;
  LONG lPreScan = 0;
  LONG lDeleteHole = 0;
  LONG lRecognizeDirection = 0;
  LONG lCompression = 0;
  LONG alUnused[5] = {};
};
static_assert(sizeof(ImageParameterRecord) == 23 * sizeof(LONG));

// nScanSide 32: the last parameters leave the side out of the comparison.
inline constexpr LONG kScanSideAny = 32;
