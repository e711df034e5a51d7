// Bi-level quarter turns and mirrors, and byte counts: portable code, and vector code for x86-64
// processors with AVX-512 (byte permutes) and GFNI, chosen at run time.
//
// The vector code rests on two instructions. gf2p8affineqb multiplies each byte of one operand
// by the 8 x 8 bit matrix held in the matching 64-bit word of the other: with a constant matrix
// it reverses the bits of every byte, and with the data as the matrix and the bytes 0x80, 0x40,
// ... 0x01 as the operand it transposes each 8 x 8 bit block (8 lines of one byte each) in one
// step. vpermb puts the 64 bytes of a register in any order.
#include <algorithm>
#include <cstring>

#include "ImageRowKernels.h"
#include "classlib/ImageKernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KM_BIT_KERNELS_X86 1
#include <immintrin.h>
#endif

namespace {

using km::image::FromBigEndian;
using km::image::KernelCode;
using km::image::TurnLines;

// ---- Portable code. ----

// TransposeBits64x64 four words at a time where the processor has 256-bit vectors (the clone is
// picked when the library loads).
KM_CLONES("avx2", "default")
void TransposeBitTile(uint64_t (&tile)[64]) { km::image::TransposeBits64x64(tile); }

// The quarter turn by 64 x 64 bit tiles: 64 source lines of 64 pixels each as one word, pixel 0
// in the top bit, transposed so that word p holds source column p, which is 8 bytes of a result
// line. A strip of 64 result lines at a time, written from start to end.
void TurnBitsQuarterPortable(const TurnLines& at, int64_t width, int64_t height) {
  const int64_t fromBytes = (width + 7) / 8;
  const int64_t toBytes = (height + 7) / 8;
  for (int64_t x0 = 0; x0 < width; x0 += 64) {
    const size_t inBytes = static_cast<size_t>(std::min<int64_t>(8, fromBytes - x0 / 8));
    const int64_t columns = std::min<int64_t>(64, width - x0);
    for (int64_t c0 = 0; c0 < height; c0 += 64) {
      const int64_t lines = std::min<int64_t>(64, height - c0);
      uint64_t tile[64];
      for (int64_t i = 0; i < 64; ++i) {
        const BYTE* in = at.fromFirst + (c0 + i) * at.fromStep + x0 / 8;
        uint64_t word = 0;  // lines beyond the height read as 0
        if (inBytes == 8 && i < lines)
          std::memcpy(&word, in, 8);
        else if (i < lines)
          std::memcpy(&word, in, inBytes);
        tile[i] = FromBigEndian(word);
      }
      TransposeBitTile(tile);
      const size_t outBytes = static_cast<size_t>(std::min<int64_t>(8, toBytes - c0 / 8));
      for (int64_t p = 0; p < columns; ++p) {
        const uint64_t word = FromBigEndian(tile[p]);
        BYTE* out = at.toFirst + (x0 + p) * at.toStep + c0 / 8;
        if (outBytes == 8)
          std::memcpy(out, &word, 8);
        else
          std::memcpy(out, &word, outBytes);
      }
    }
  }
}

// Compiled for 256-bit vectors too, picked when the library loads.
KM_CLONES("avx2", "ssse3", "default")
void MirrorBitLinesPortable(BYTE* to, int64_t toStep, const BYTE* from, int64_t fromStep,
                            int64_t lines, size_t width) {
  for (int64_t y = 0; y < lines; ++y) {
    if (to == from && toStep == fromStep)
      km::image::MirrorBitRow(to + y * toStep, width);
    else
      km::image::MirrorBitRowInto(to + y * toStep, from + y * fromStep, width);
  }
}

// Counts of the byte values in four tables, so that runs of equal bytes do not wait on one
// another's increments; 8 bytes are read at a time.
struct ByteValueTables {
  DWORD table[4][256] = {};

  void Add(const BYTE* line, int64_t count) {
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
      uint64_t v;
      std::memcpy(&v, line + i, 8);
      ++table[0][v & 0xFF];
      ++table[1][(v >> 8) & 0xFF];
      ++table[2][(v >> 16) & 0xFF];
      ++table[3][(v >> 24) & 0xFF];
      ++table[0][(v >> 32) & 0xFF];
      ++table[1][(v >> 40) & 0xFF];
      ++table[2][(v >> 48) & 0xFF];
      ++table[3][v >> 56];
    }
    for (; i < count; ++i) ++table[0][line[i]];
  }

  void MergeInto(DWORD (&counts)[256]) const {
    for (int v = 0; v < 256; ++v) counts[v] += table[0][v] + table[1][v] + table[2][v] + table[3][v];
  }
};

void CountByteValuesPortable(DWORD (&counts)[256], const BYTE* first, int64_t step, int64_t lines,
                             int64_t count) {
  ByteValueTables tables;
  for (int64_t y = 0; y < lines; ++y) tables.Add(first + y * step, count);
  tables.MergeInto(counts);
}

// ---- Vector code: AVX-512 (F, BW, VBMI) and GFNI. ----

#ifdef KM_BIT_KERNELS_X86

#define KM_GFNI_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,gfni")))

bool ProcessorHasGfniKernels() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni");
}

// The operand that makes gf2p8affineqb transpose each 8 x 8 bit block of its matrix operand:
// result byte b of a word is column b of the block, line 0 in the top bit.
constexpr uint64_t kColumnPicks = 0x0102040810204080ull;
// The matrix that makes gf2p8affineqb reverse the bits of each byte.
constexpr uint64_t kBitReversal = 0x8040201008040201ull;

// Byte indexes that exchange row and column of the 8 x 8 bytes of each register: byte 8 k + i
// takes byte 8 i + k.
KM_GFNI_TARGET __m512i ByteTransposeIndex() {
  alignas(64) BYTE index[64];
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 8; ++i) index[8 * k + i] = static_cast<BYTE>(8 * i + k);
  return _mm512_load_si512(index);
}

// The bytes of v in the order of index (vpermb). GCC 12 warns about the intrinsics that start
// from an undefined vector, so those that take every source are used here.
KM_GFNI_TARGET inline __m512i Permute(__m512i index, __m512i v) {
  return _mm512_mask_permutexvar_epi8(v, ~__mmask64{0}, index, v);
}

// Stores the eight words of v at p, p + step, ... p + 7 step.
KM_GFNI_TARGET inline void StoreWords(BYTE* p, int64_t step, __m512i v) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm512_mask_extracti64x4_epi64(zero, 0xF, v, 0);
  const __m256i high = _mm512_mask_extracti64x4_epi64(zero, 0xF, v, 1);
  const __m128i q[4] = {_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1),
                        _mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1)};
  for (int k = 0; k < 4; ++k) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 2 * k * step), q[k]);
    _mm_storeh_pi(reinterpret_cast<__m64*>(p + (2 * k + 1) * step), _mm_castsi128_ps(q[k]));
  }
}

// One 64 x 64 bit tile of a quarter turn. in[g] holds, in word i, the 8 bytes of source line
// 8 g + i; afterwards out[j] holds in word k the 8 bytes of result line 8 k + j.
KM_GFNI_TARGET inline void TransposeBitTile512(const __m512i (&in)[8], __m512i (&out)[8],
                                              __m512i transpose) {
  const __m512i picks = _mm512_set1_epi64(static_cast<long long>(kColumnPicks));
  __m512i c[8];
  for (int g = 0; g < 8; ++g) {
    // Word k: byte k of the eight lines, one 8 x 8 block; transposed, its byte j is 8 bits of
    // result line 8 k + j (source lines 8 g to 8 g + 7).
    c[g] = _mm512_gf2p8affine_epi64_epi8(picks, Permute(transpose, in[g]), 0);
  }
  // Exchange the register number g with the byte number j within each word, one bit of each
  // at a time: afterwards register j holds in byte g of word k what c[g] held in byte j.
  for (int bit = 1; bit < 8; bit <<= 1) {
    const __mmask64 upper = bit == 1 ? 0xAAAAAAAAAAAAAAAAull
                            : bit == 2 ? 0xCCCCCCCCCCCCCCCCull
                                       : 0xF0F0F0F0F0F0F0F0ull;
    for (int g = 0; g < 8; ++g) {
      if (g & bit) continue;
      const __m512i a = c[g], b = c[g | bit];
      c[g] = _mm512_mask_blend_epi8(upper, a, __m512i(__v8du(b) << (8 * bit)));
      c[g | bit] = _mm512_mask_blend_epi8(upper, __m512i(__v8du(a) >> (8 * bit)), b);
    }
  }
  for (int j = 0; j < 8; ++j) out[j] = c[j];
}

KM_GFNI_TARGET void TurnBitsQuarterGfni(const TurnLines& at, int64_t width, int64_t height) {
  const int64_t fromBytes = (width + 7) / 8;
  const int64_t toBytes = (height + 7) / 8;
  const __m512i transpose = ByteTransposeIndex();
  const int64_t s = at.fromStep;
  const __m512i lineOffsets = _mm512_set_epi64(7 * s, 6 * s, 5 * s, 4 * s, 3 * s, 2 * s, s, 0);
  for (int64_t x0 = 0; x0 < width; x0 += 64) {
    const int64_t columns = std::min<int64_t>(64, width - x0);
    for (int64_t c0 = 0; c0 < height; c0 += 64) {
      const int64_t lines = std::min<int64_t>(64, height - c0);
      __m512i in[8], out[8];
      const BYTE* first = at.fromFirst + c0 * at.fromStep + x0 / 8;
      if (columns == 64 && lines == 64) {
        for (int g = 0; g < 8; ++g)
          in[g] = _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), 0xFF, lineOffsets,
                                              first + 8 * g * at.fromStep, 1);
      } else {
        // A tile at the edge: what lies beyond the width and the height reads as 0.
        const size_t inBytes = static_cast<size_t>(std::min<int64_t>(8, fromBytes - x0 / 8));
        alignas(64) uint64_t words[64] = {};
        for (int64_t i = 0; i < lines; ++i) std::memcpy(&words[i], first + i * at.fromStep, inBytes);
        for (int g = 0; g < 8; ++g) in[g] = _mm512_load_si512(words + 8 * g);
      }
      TransposeBitTile512(in, out, transpose);
      BYTE* const to = at.toFirst + x0 * at.toStep + c0 / 8;
      if (columns == 64 && lines == 64) {
        for (int j = 0; j < 8; ++j) StoreWords(to + j * at.toStep, 8 * at.toStep, out[j]);
      } else {
        const size_t outBytes = static_cast<size_t>(std::min<int64_t>(8, toBytes - c0 / 8));
        alignas(64) uint64_t words[64];
        for (int j = 0; j < 8; ++j) _mm512_store_si512(words + 8 * j, out[j]);
        for (int64_t p = 0; p < columns; ++p)
          std::memcpy(to + p * at.toStep, &words[8 * (p % 8) + p / 8], outBytes);
      }
    }
  }
}

#endif  // KM_BIT_KERNELS_X86

}  // namespace

namespace km::image {

bool HasVectorKernels() {
#ifdef KM_BIT_KERNELS_X86
  static const bool has = ProcessorHasGfniKernels();
  return has;
#else
  return false;
#endif
}

void TurnBitsQuarter(BYTE* to, int64_t toStride, const BYTE* from, int64_t fromStride,
                     int64_t width, int64_t height, bool clockwise, KernelCode code) {
  if (width <= 0 || height <= 0) return;
  const TurnLines at = TurnLines::Of(to, toStride, from, fromStride, width, height, clockwise);
#ifdef KM_BIT_KERNELS_X86
  if (code == KernelCode::kBest && HasVectorKernels()) return TurnBitsQuarterGfni(at, width, height);
#endif
  TurnBitsQuarterPortable(at, width, height);
}

void MirrorBitLines(BYTE* to, int64_t toStep, const BYTE* from, int64_t fromStep, int64_t lines,
                    int64_t width, KernelCode code) {
  if (width <= 0 || lines <= 0) return;
  (void)code;
  MirrorBitLinesPortable(to, toStep, from, fromStep, lines, static_cast<size_t>(width));
}

void CountByteValues(DWORD (&counts)[256], const BYTE* first, int64_t step, int64_t lines,
                     int64_t count, KernelCode code) {
  if (count <= 0 || lines <= 0) return;
  (void)code;
  CountByteValuesPortable(counts, first, step, lines, count);
}

}  // namespace km::image
