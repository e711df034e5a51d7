// Colour lines in plane order (each line: all first samples, then all second, then all third)
// turned into pixel order (each pixel's three samples together).
#pragma once

#include <cstdint>

#include "platform/types.h"

// lines lines of width pixels from src, whose plane lines lie sync bytes apart (so a line spans
// 3 x sync bytes), into dst, width x 3 samples per line with no padding. bytesPerSample 1 or 2
// (16-bit samples: sync is even).
void PlaneLinesToPixels(BYTE* dst, const BYTE* src, LONG width, LONG sync, LONG lines, LONG bytesPerSample);
