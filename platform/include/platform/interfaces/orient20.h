// The maker's text-direction library ("orient20.dll"): the record the driver hands to
// "OcrRecognizeDirection", declared once for the library and its callers.
//
// OcrRecognizeDirection(record, direction) looks at the text of a 1-bit page (a set bit is
// black; made for 300 dpi) and writes the page's orientation code to *direction: 1 upright, 2
// the text turned a quarter turn clockwise, 3 upside down, 4 a quarter turn anticlockwise. It
// answers 0, or -1 and direction 0 when it found no text it could read (too few lines, or no
// direction clearly ahead of the others).
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace km::orient20 {

// An in-memory record: the pixel address is pointer-sized.
struct DirectionRecord {
  const BYTE* pPixels;
  int32_t lSync;  // bytes from one line to the next
  int32_t lWidth;
  int32_t lHeight;
  int32_t lXResolution;
};

inline constexpr int32_t kUpright = 1;
inline constexpr int32_t kTurnedClockwise = 2;
inline constexpr int32_t kUpsideDown = 3;
inline constexpr int32_t kTurnedAnticlockwise = 4;

using RecognizeDirectionFn = int32_t (*)(DirectionRecord* pRecord, int32_t* pDirection);

}  // namespace km::orient20
