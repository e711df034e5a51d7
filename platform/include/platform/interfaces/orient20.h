// The maker's text-direction library ("orient20.dll"): the record the driver hands to
// "OcrRecognizeDirection", declared once for the library and its callers.
//
// OcrRecognizeDirection(record, direction) looks at the text of a 1-bit page in its normal
// polarity (a set bit white, ink a clear bit; made for 300 dpi) and writes the direction of its text to *direction, in degrees: how
// far the text is turned clockwise from upright (0 upright, 90 the tops of the letters pointing
// right, 180 upside down, 270 pointing left). It answers 0, or -1 and direction 0 when it found no
// text it could read (too few lines, or no direction clearly ahead of the others).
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

using RecognizeDirectionFn = int32_t (*)(DirectionRecord* pRecord, int32_t* pDirection);

}  // namespace km::orient20
