// A grey line cut into a 1-bit line: the one routine the maker's binarisers share (the general
// library's threshold and the table binariser). Header only: each library compiles its own copy.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#define KM_THRESHOLD_AVX2 1
#include <immintrin.h>
#else
#define KM_THRESHOLD_AVX2 0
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

#if KM_THRESHOLD_AVX2
// 32 pixels at a time: each group of eight samples is turned end for end, so that the compare's
// sign mask has pixel 0 of each group in the byte's top bit, and the mask is the four bytes.
// Gives ThresholdToBits's bytes; returns the pixels it did (a multiple of 32).
__attribute__((target("avx2"))) inline int32_t ThresholdToBitsAvx2(const BYTE* in, BYTE* out, int32_t width,
                                                                   int32_t cut, bool setBelow) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(cut ^ 0x80));
  const __m256i endForEnd = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                             1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const uint32_t flip = setBelow ? 0u : 0xFFFFFFFFu;
  int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i v = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x)), bias);
    const __m256i below = _mm256_shuffle_epi8(_mm256_cmpgt_epi8(limit, v), endForEnd);
    const uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(below)) ^ flip;
    std::memcpy(out + x / 8, &m, 4);  // byte 0 of the mask holds pixels 0-7
  }
  return x;
}

inline bool ThresholdHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Writes (width + 7) / 8 bytes: bit 7 of byte 0 is pixel 0. A pixel's bit is set when its sample
// lies below cut (setBelow) or at or above it (!setBelow); bits past the width are clear.
inline void ThresholdToBits(const BYTE* in, BYTE* out, int32_t width, int32_t cut, bool setBelow) {
  int32_t x = 0;
#if KM_THRESHOLD_AVX2
  if (ThresholdHasAvx2()) x = ThresholdToBitsAvx2(in, out, width, cut, setBelow);
#endif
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
