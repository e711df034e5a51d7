// Tone curves (GammaParams): building one, and applying them.
#pragma once

#include <cstdint>

#include "RuvipCommon.h"

namespace km::ruvip {

// Fills lEntries bytes with a curve over the input range: the contrast (4 keeps the slope, each
// step changes it by a quarter; the text emphases of lParam steepen it) turns around the middle,
// then the brightness word shifts it (see kGammaNegativeFlag).
int32_t BuildToneCurve(BYTE* pTable, int32_t lEntries, int32_t lParam, int32_t lBrightness, int32_t lContrast);

// 8-bit samples through 256-entry curves, and 16-bit samples (masked to the table) through
// 4096- or 65536-entry ones, into an 8-bit destination that may share the source's buffer.
// Planar colour takes red, green and blue per plane, pixel order per sample, grey the red curve.
int32_t ApplyToneCurves8(IMAGEINFOHEADER& dst, const IMAGEINFOHEADER& src, const GammaParams& params);
int32_t ApplyToneCurves16(IMAGEINFOHEADER& dst, const IMAGEINFOHEADER& src, const GammaParams& params);

}  // namespace km::ruvip
