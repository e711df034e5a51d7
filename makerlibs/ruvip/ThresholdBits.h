// A grey line cut into a 1-bit line: the one routine the maker's binarisers share (the general
// library's threshold and the table binariser). Header only: each library compiles its own copy.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/types.h"

namespace km::makerlibs {

// The bits of a byte in reverse order.
inline constexpr std::array<BYTE, 256> kReversedBits = [] {
  std::array<BYTE, 256> table{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1) << (7 - b);
    table[static_cast<size_t>(v)] = static_cast<BYTE>(r);
  }
  return table;
}();

// Writes (width + 7) / 8 bytes: bit 7 of byte 0 is pixel 0. A pixel's bit is set when its sample
// lies below cut (setBelow) or at or above it (!setBelow); bits past the width are clear.
inline void ThresholdToBits(const BYTE* in, BYTE* out, int32_t width, int32_t cut, bool setBelow) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i limit = _mm_set1_epi8(static_cast<char>(cut ^ 0x80));
  const int flip = setBelow ? 0 : 0xFFFF;
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), bias);
    const int m = _mm_movemask_epi8(_mm_cmplt_epi8(v, limit)) ^ flip;
    out[x / 8] = kReversedBits[static_cast<size_t>(m & 0xFF)];
    out[x / 8 + 1] = kReversedBits[static_cast<size_t>((m >> 8) & 0xFF)];
  }
#endif
  for (; x < width; x += 8) {
    BYTE v = 0;
    for (int32_t k = 0; k < 8 && x + k < width; ++k) {
      const bool below = in[x + k] < cut;
      if (below == setBelow) v = static_cast<BYTE>(v | (0x80 >> k));
    }
    out[x / 8] = v;
  }
}

}  // namespace km::makerlibs
