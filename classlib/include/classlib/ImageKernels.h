// The bit-level kernels behind the whole-image operations on bi-level images. Each has vector
// code for processors that offer it (x86-64 with AVX-512 and GFNI; the mirrors also with AVX2)
// and portable code for every other; both write the same bytes. Callers take the best code by
// default; asking for the portable code is how the two are compared.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace km::image {

enum class KernelCode {
  kBest,      // the fastest code this processor runs
  kPortable,  // the portable code
  kSsse3,     // the SSSE3 code where there is one (mirrors, GCC builds) and the processor has
              // SSSE3, else the portable code
  kAvx2,      // the AVX2 code where there is one (mirrors) and the processor has AVX2, else the
              // portable code
};

// Whether kBest runs the AVX-512 code on this processor.
bool HasVectorKernels();

// A bi-level quarter turn of a width x height image whose lines lie fromStride bytes apart into
// one of height x width whose lines lie toStride bytes apart: clockwise, result pixel (r, c) is
// source pixel (x = r, y = height - 1 - c), else (x = width - 1 - r, y = c). Bits of the result's
// last byte beyond its width become 0; bytes beyond it are not written, nor are source bits
// beyond the source's width read into the result.
void TurnBitsQuarter(BYTE* to, int64_t toStride, const BYTE* from, int64_t fromStride,
                     int64_t width, int64_t height, bool clockwise,
                     KernelCode code = KernelCode::kBest);

// Mirrors lines bi-level lines of width pixels, fromStep bytes apart (negative: upwards), into
// lines toStep bytes apart: pixel i of a result line is pixel width - 1 - i of its source line,
// and bits beyond the width become 0. In place where to is from and the steps are equal.
void MirrorBitLines(BYTE* to, int64_t toStep, const BYTE* from, int64_t fromStep, int64_t lines,
                    int64_t width, KernelCode code = KernelCode::kBest);

// Moves lines of bytes bytes, step bytes apart, towards their start by bits bits (1 to 7): each
// byte takes its low bits from the top of the byte after it, and the last byte's low bits
// become 0.
void ShiftBitLinesLeft(BYTE* p, int64_t step, int64_t lines, size_t bytes, unsigned bits,
                       KernelCode code = KernelCode::kBest);

}  // namespace km::image
