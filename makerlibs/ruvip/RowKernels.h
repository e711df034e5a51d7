// The 3x3 kernels the streaming filters run on one line: up, cur and down are the line above,
// the line and the line below (one byte per sample, 1-bit pixels as 0 and 1), out receives the
// result; neighbours are step samples apart and the line's ends repeat their own sample.
#pragma once

#include <cstdint>

#include "platform/interfaces/ruvip.h"
#include "platform/types.h"

namespace km::ruvip {

using RowKernel = void (*)(const BYTE* up, const BYTE* cur, const BYTE* down, BYTE* out, int32_t n,
                           int32_t step, int32_t level);

// Edge emphasis: cur + level x (4 cur - up - down - left - right) / 8, kept to 0..255.
void EdgeRow(const BYTE* up, const BYTE* cur, const BYTE* down, BYTE* out, int32_t n, int32_t step,
             int32_t level);
// The median of the nine samples.
void MedianRow(const BYTE* up, const BYTE* cur, const BYTE* down, BYTE* out, int32_t n, int32_t step,
               int32_t level);
// The rounded mean of the nine samples.
void AverageRow(const BYTE* up, const BYTE* cur, const BYTE* down, BYTE* out, int32_t n, int32_t step,
                int32_t level);
// The binary filter of BinFilterParams on 0/1 samples (level: its mask).
void BinFilterRow(const BYTE* up, const BYTE* cur, const BYTE* down, BYTE* out, int32_t n, int32_t step,
                  int32_t level);
// A set sample with no set neighbour among its eight is cleared; level 1 works on the complement.
void EraseDotRow(const BYTE* up, const BYTE* cur, const BYTE* down, BYTE* out, int32_t n, int32_t step,
                 int32_t level);

}  // namespace km::ruvip
