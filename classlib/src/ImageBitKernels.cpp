// Bi-level quarter turns and mirrors: portable code, and vector code for x86-64 processors with
// AVX-512 (byte permutes) and GFNI, chosen at run time; mirrors also by SSSE3 byte shuffles.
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

void MirrorBitLinesPortable(BYTE* to, int64_t toStep, const BYTE* from, int64_t fromStep,
                            int64_t lines, size_t width) {
  for (int64_t y = 0; y < lines; ++y) {
    if (to == from && toStep == fromStep)
      km::image::MirrorBitRow(to + y * toStep, width);
    else
      km::image::MirrorBitRowInto(to + y * toStep, from + y * fromStep, width);
  }
}

// ---- Vector code: SSSE3. ----

#if defined(KM_BIT_KERNELS_X86) && defined(__GNUC__) && !defined(__clang__)
#define KM_SSSE3_BIT_MIRROR 1

bool ProcessorHasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

// Whether kBest mirrors by nibble lookups: with byte shuffles they beat the shifts and masks of
// the portable code, even those compiled for 256-bit vectors.
bool PrefersSsse3Mirror() {
  static const bool prefers = ProcessorHasSsse3();
  return prefers;
}

__attribute__((target("ssse3"))) void MirrorBitLinesSsse3(BYTE* to, int64_t toStep,
                                                          const BYTE* from, int64_t fromStep,
                                                          int64_t lines, size_t width) {
  using km::image::BitsReversedByNibbles;
  for (int64_t y = 0; y < lines; ++y) {
    if (to == from && toStep == fromStep)
      km::image::MirrorBitRow<BitsReversedByNibbles>(to + y * toStep, width);
    else
      km::image::MirrorBitRowInto<BitsReversedByNibbles>(to + y * toStep, from + y * fromStep,
                                                         width);
  }
}

#endif

// ---- Vector code: AVX2. ----

#ifdef KM_BIT_KERNELS_X86
#define KM_AVX2_MIRROR 1
#define KM_AVX2_TARGET __attribute__((target("avx2")))

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// 32 bytes in reverse order, each with its bits reversed: both nibbles of each byte looked up
// reversed (a byte shuffle each), then the bytes reversed in each half and the halves exchanged.
KM_AVX2_TARGET inline __m256i ReverseBits256(__m256i v) {
  const __m256i nibbles = _mm256_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB,
                                           0x7, 0xF, 0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD,
                                           0x3, 0xB, 0x7, 0xF);
  const __m256i low = _mm256_set1_epi8(0x0F);
  const __m256i backwards = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                                             10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i fromLow = _mm256_shuffle_epi8(nibbles, _mm256_and_si256(v, low));
  const __m256i fromHigh = _mm256_shuffle_epi8(nibbles, _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
  const __m256i bits = _mm256_or_si256(_mm256_slli_epi16(fromLow, 4), fromHigh);
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(bits, backwards), 0x4E);
}

KM_AVX2_TARGET inline __m256i Load256(const BYTE* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
KM_AVX2_TARGET inline void Store256(BYTE* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// MirrorBitLines by 32 bytes at a time, as MirrorBitRow and MirrorBitRowInto go.
KM_AVX2_TARGET void MirrorBitLinesAvx2(BYTE* to, int64_t toStep, const BYTE* from, int64_t fromStep,
                                       int64_t lines, size_t width) {
  using km::image::ReverseBits;
  constexpr size_t kBlock = 32;
  const size_t bytes = (width + 7) / 8;
  const unsigned pad = static_cast<unsigned>(bytes * 8 - width);
  const bool inPlace = to == from && toStep == fromStep;
  for (int64_t y = 0; y < lines; ++y) {
    BYTE* const row = to + y * toStep;
    const BYTE* const source = from + y * fromStep;
    if (inPlace) {
      // Bytes [i, j) are still to be reversed, a block from each end at a time; the last one to
      // two blocks go as two blocks that overlap, both read before either is written.
      size_t i = 0, j = bytes;
      for (; j - i >= 2 * kBlock; i += kBlock, j -= kBlock) {
        const __m256i left = Load256(row + i), right = Load256(row + j - kBlock);
        Store256(row + i, ReverseBits256(right));
        Store256(row + j - kBlock, ReverseBits256(left));
      }
      if (j - i >= kBlock) {
        const __m256i left = Load256(row + i), right = Load256(row + j - kBlock);
        Store256(row + i, ReverseBits256(right));
        Store256(row + j - kBlock, ReverseBits256(left));
        i = j;
      }
      km::image::ReverseBitsBetween(row, i, j);
    } else if (bytes < kBlock) {
      for (size_t i = 0; i < bytes; ++i) row[i] = ReverseBits(source[bytes - 1 - i]);
    } else {
      // A line of a block or more ends with its last block, which overlaps bytes already
      // written with the same values.
      for (size_t i = 0; i < bytes; i += kBlock) {
        const size_t at = std::min(i, bytes - kBlock);
        Store256(row + at, ReverseBits256(Load256(source + bytes - kBlock - at)));
      }
    }
    if (pad != 0) km::image::ShiftBitRowLeft(row, bytes, pad);
  }
}

#endif

// ---- Vector code: AVX-512 (F, BW, VBMI) and GFNI. ----

#ifdef KM_BIT_KERNELS_X86

#define KM_GFNI_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))

bool ProcessorHasGfniKernels() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("gfni");
}

// The operand that makes gf2p8affineqb transpose each 8 x 8 bit block of its matrix operand:
// result byte b of a word is column b of the block, line 0 in the top bit.
constexpr uint64_t kColumnPicks = 0x0102040810204080ull;
// The matrix that makes gf2p8affineqb reverse the bits of each byte.
constexpr uint64_t kBitReversal = 0x8040201008040201ull;

// GCC 12 warns about the intrinsics that start from an undefined vector (its bug 105593), so the
// code here uses those that take every source, or the vector extensions.

// The bytes of two registers mixed by vpermt2b: byte p of the result is byte index[p] of a
// (index below 64) or of b (index - 64).
KM_GFNI_TARGET inline __m512i Mix(__m512i a, __m512i index, __m512i b) {
  return _mm512_permutex2var_epi8(a, index, b);
}

// The indexes for ExchangeRegisterAndByte: for step bit (1, 2, 4), lower[] makes the register
// whose number has the bit clear, upper[] the one that has it set.
struct ExchangeIndexes {
  __m512i lower[3], upper[3];

  KM_GFNI_TARGET static ExchangeIndexes Make() {
    ExchangeIndexes x;
    for (int step = 0; step < 3; ++step) {
      const int bit = 1 << step;
      alignas(64) BYTE lower[64], upper[64];
      for (int p = 0; p < 64; ++p) {
        lower[p] = static_cast<BYTE>((p & bit) ? 64 + p - bit : p);
        upper[p] = static_cast<BYTE>((p & bit) ? 64 + p : p + bit);
      }
      x.lower[step] = _mm512_load_si512(lower);
      x.upper[step] = _mm512_load_si512(upper);
    }
    return x;
  }
};

// Exchanges the register number r with the number of the byte within each word, b: afterwards
// byte b of word t in register r holds what byte r of word t in register b held. One bit of
// each at a time: registers r and r + bit exchange the bytes whose number has the bit.
KM_GFNI_TARGET inline void ExchangeRegisterAndByte(__m512i (&v)[8], const ExchangeIndexes& x) {
  for (int step = 0; step < 3; ++step) {
    const int bit = 1 << step;
    for (int r = 0; r < 8; ++r) {
      if (r & bit) continue;
      const __m512i a = v[r], b = v[r | bit];
      v[r] = Mix(a, x.lower[step], b);
      v[r | bit] = Mix(a, x.upper[step], b);
    }
  }
}

// Words 0, 2, 4, 6 (InterleaveLow) or 1, 3, 5, 7 (InterleaveHigh) of a, each followed by the
// same word of b (vpunpcklqdq, vpunpckhqdq).
KM_GFNI_TARGET inline __m512i InterleaveLow(__m512i a, __m512i b) {
  return __m512i(__builtin_shufflevector(__v8di(a), __v8di(b), 0, 8, 2, 10, 4, 12, 6, 14));
}
KM_GFNI_TARGET inline __m512i InterleaveHigh(__m512i a, __m512i b) {
  return __m512i(__builtin_shufflevector(__v8di(a), __v8di(b), 1, 9, 3, 11, 5, 13, 7, 15));
}

// Stores the 32-byte halves of v at p and p + step: the first count (0 to 2) of them, and of
// each only the bytes of mask.
KM_GFNI_TARGET inline void StoreHalves(BYTE* p, int64_t step, __m512i v, int count,
                                       __mmask32 mask) {
  if (count == 0) return;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm512_mask_extracti64x4_epi64(zero, 0xF, v, 0);
  if (mask == ~__mmask32{0}) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), low);
    if (count > 1)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + step),
                          _mm512_mask_extracti64x4_epi64(zero, 0xF, v, 1));
    return;
  }
  _mm256_mask_storeu_epi8(p, mask, low);
  if (count > 1)
    _mm256_mask_storeu_epi8(p + step, mask, _mm512_mask_extracti64x4_epi64(zero, 0xF, v, 1));
}

// The quarter turn by blocks of 64 source lines of 64 bytes (512 pixels), one register per line.
// Exchanging the line number within groups of 8 lines with the byte number within each word
// makes words of one 8 x 8 bit block each; gf2p8affineqb transposes them, and exchanging the
// group number with the byte number makes words of 8 bytes of one result line. Four blocks one
// below the other give 32 bytes of each of 512 result lines, stored at once.
KM_GFNI_TARGET void TurnBitsQuarterGfni(const TurnLines& at, int64_t width, int64_t height) {
  const int64_t fromBytes = (width + 7) / 8;
  const int64_t toBytes = (height + 7) / 8;
  const ExchangeIndexes exchange = ExchangeIndexes::Make();
  const __m512i picks = _mm512_set1_epi64(static_cast<long long>(kColumnPicks));
  // Lanes 0 of a and b, then lanes 1 (pairLanes); lanes 2, then 3 (pairHigh).
  const __m512i pairLanes = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
  const __m512i pairHigh = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
  for (int64_t x0 = 0; x0 < width; x0 += 512) {
    const int64_t inBytes = std::min<int64_t>(64, fromBytes - x0 / 8);
    const __mmask64 inMask = inBytes == 64 ? ~__mmask64{0} : (__mmask64{1} << inBytes) - 1;
    const int64_t columns = std::min<int64_t>(512, width - x0);
    for (int64_t c0 = 0; c0 < height; c0 += 256) {
      // rows[k][b][j], word t: 8 bytes of result line x0 + 64 t + 8 b + j from source lines
      // c0 + 64 k to c0 + 64 k + 63.
      __m512i rows[4][8][8];
      for (int k = 0; k < 4; ++k) {
        const int64_t lines = std::min<int64_t>(64, height - c0 - 64 * k);
        const BYTE* const first =
            lines > 0 ? at.fromFirst + (c0 + 64 * k) * at.fromStep + x0 / 8 : nullptr;
        // blocks[g][b], word t: result lines x0 + 64 t + 8 b + j in byte j, 8 bits of source
        // lines 8 g to 8 g + 7 of the 64 each.
        __m512i blocks[8][8];
        for (int g = 0; g < 8; ++g) {
          __m512i v[8];
          for (int i = 0; i < 8; ++i) {
            const int64_t line = 8 * g + i;
            v[i] = line < lines ? _mm512_maskz_loadu_epi8(inMask, first + line * at.fromStep)
                                : _mm512_setzero_si512();
          }
          ExchangeRegisterAndByte(v, exchange);
          for (int b = 0; b < 8; ++b) blocks[g][b] = _mm512_gf2p8affine_epi64_epi8(picks, v[b], 0);
        }
        for (int b = 0; b < 8; ++b) {
          __m512i v[8];
          for (int g = 0; g < 8; ++g) v[g] = blocks[g][b];
          ExchangeRegisterAndByte(v, exchange);
          for (int j = 0; j < 8; ++j) rows[k][b][j] = v[j];
        }
      }
      const int64_t outBytes = std::min<int64_t>(32, toBytes - c0 / 8);
      const __mmask32 outMask = outBytes == 32 ? ~__mmask32{0} : (__mmask32{1} << outBytes) - 1;
      BYTE* const to = at.toFirst + x0 * at.toStep + c0 / 8;
      for (int b = 0; b < 8; ++b) {
        for (int j = 0; j < 8; ++j) {
          const int64_t p = 8 * b + j;  // the first of the result lines p + 64 t
          if (p >= columns) break;
          // Words t of the four blocks side by side: 128-bit lanes of words t of two blocks
          // (even t in the low, odd t in the high interleaves), then 32 bytes of line t.
          const __m512i low01 = InterleaveLow(rows[0][b][j], rows[1][b][j]);
          const __m512i high01 = InterleaveHigh(rows[0][b][j], rows[1][b][j]);
          const __m512i low23 = InterleaveLow(rows[2][b][j], rows[3][b][j]);
          const __m512i high23 = InterleaveHigh(rows[2][b][j], rows[3][b][j]);
          // Lines t = 0, 2 | 4, 6 and 1, 3 | 5, 7.
          const __m512i even02 = _mm512_permutex2var_epi64(low01, pairLanes, low23);
          const __m512i odd13 = _mm512_permutex2var_epi64(high01, pairLanes, high23);
          const __m512i even46 = _mm512_permutex2var_epi64(low01, pairHigh, low23);
          const __m512i odd57 = _mm512_permutex2var_epi64(high01, pairHigh, high23);
          const __m512i pairs[4] = {even02, odd13, even46, odd57};
          constexpr int kFirst[4] = {0, 1, 4, 5};  // the lines t and t + 2 of each pair
          const int64_t step = 64 * at.toStep;
          const int64_t count = (columns - p + 63) / 64;  // lines p + 64 t within the width
          for (int q = 0; q < 4; ++q) {
            const int t = kFirst[q];
            StoreHalves(to + (p + 64 * t) * at.toStep, 2 * step, pairs[q],
                        (count > t) + (count > t + 2), outMask);
          }
        }
      }
    }
  }
}

// The bytes of v in the order of index (vpermb).
KM_GFNI_TARGET inline __m512i Permute(__m512i index, __m512i v) {
  return _mm512_mask_permutexvar_epi8(v, ~__mmask64{0}, index, v);
}

// The 64 bytes of v in reverse order, each with its bits reversed.
KM_GFNI_TARGET inline __m512i ReverseBits512(__m512i v, __m512i backwards, __m512i reversal) {
  return Permute(backwards, _mm512_gf2p8affine_epi64_epi8(v, reversal, 0));
}

// Moves a bi-level line of bytes bytes left by pad bits (1 to 7), 64 bytes at a time: each byte
// takes its low bits from the top of the byte after it; the last byte's low bits become 0.
KM_GFNI_TARGET void ShiftBitRowLeftGfni(BYTE* row, size_t bytes, unsigned pad) {
  const __m512i high = _mm512_set1_epi8(static_cast<char>(0xFF << pad));
  for (size_t k = 0; k < bytes; k += 64) {
    const size_t left = bytes - k;
    const __mmask64 these = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
    const __mmask64 next = left - 1 >= 64 ? ~__mmask64{0} : (__mmask64{1} << (left - 1)) - 1;
    const __m512i v = _mm512_maskz_loadu_epi8(these, row + k);
    const __m512i after = _mm512_maskz_loadu_epi8(next, row + k + 1);
    // Shifted as 16-bit words, then each byte keeps the bits that are its own (high ? v : after).
    const __m512i moved = _mm512_ternarylogic_epi64(
        high, _mm512_sll_epi16(v, _mm_cvtsi32_si128(static_cast<int>(pad))),
        _mm512_srl_epi16(after, _mm_cvtsi32_si128(static_cast<int>(8 - pad))), 0xCA);
    _mm512_mask_storeu_epi8(row + k, these, moved);
  }
}

// MirrorBitLines by 64 bytes at a time: in place from both ends of the line, or into another
// line from its start; the bytes left over go as one masked block.
KM_GFNI_TARGET void MirrorBitLinesGfni(BYTE* to, int64_t toStep, const BYTE* from,
                                       int64_t fromStep, int64_t lines, size_t width) {
  const size_t bytes = (width + 7) / 8;
  const unsigned pad = static_cast<unsigned>(bytes * 8 - width);
  const __m512i reversal = _mm512_set1_epi64(static_cast<long long>(kBitReversal));
  alignas(64) BYTE order[64];
  for (int t = 0; t < 64; ++t) order[t] = static_cast<BYTE>(63 - t);
  const __m512i backwards = _mm512_load_si512(order);
  const bool inPlace = to == from && toStep == fromStep;
  for (int64_t y = 0; y < lines; ++y) {
    BYTE* const row = to + y * toStep;
    const BYTE* const source = from + y * fromStep;
    size_t i = 0, j = bytes;  // bytes [i, j) of the line are still to be written
    if (inPlace) {
      for (; j - i >= 128; i += 64, j -= 64) {
        const __m512i left = _mm512_loadu_si512(row + i), right = _mm512_loadu_si512(row + j - 64);
        _mm512_storeu_si512(row + i, ReverseBits512(right, backwards, reversal));
        _mm512_storeu_si512(row + j - 64, ReverseBits512(left, backwards, reversal));
      }
      if (j - i >= 64) {  // two blocks that overlap, both read before either is written
        const __m512i left = _mm512_loadu_si512(row + i), right = _mm512_loadu_si512(row + j - 64);
        _mm512_storeu_si512(row + i, ReverseBits512(right, backwards, reversal));
        _mm512_storeu_si512(row + j - 64, ReverseBits512(left, backwards, reversal));
        i = j;
      }
    } else {
      // Byte k of the result is byte bytes - 1 - k of the source reversed; a line of 64 bytes
      // or more ends with its last 64, which overlap bytes already written with the same values.
      for (; j - i >= 64; i += 64) {
        _mm512_storeu_si512(row + i, ReverseBits512(_mm512_loadu_si512(source + bytes - 64 - i),
                                                    backwards, reversal));
      }
      if (i != j && bytes >= 64) {
        _mm512_storeu_si512(row + bytes - 64,
                            ReverseBits512(_mm512_loadu_si512(source), backwards, reversal));
        i = j;
      }
    }
    if (i != j) {
      // The n middle bytes [i, j) as one block: byte t takes byte n - 1 - t.
      const size_t n = j - i;
      const __mmask64 these = (__mmask64{1} << n) - 1;
      const __m512i within = _mm512_sub_epi8(_mm512_set1_epi8(static_cast<char>(n - 1)),
                                             _mm512_sub_epi8(_mm512_set1_epi8(63), backwards));
      const BYTE* const in = inPlace ? row + i : source + bytes - j;
      const __m512i v =
          _mm512_gf2p8affine_epi64_epi8(_mm512_maskz_loadu_epi8(these, in), reversal, 0);
      _mm512_mask_storeu_epi8(row + i, these, Permute(within, v));
    }
    if (pad != 0) ShiftBitRowLeftGfni(row, bytes, pad);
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
  if (code == KernelCode::kBest && HasVectorKernels())
    return TurnBitsQuarterGfni(at, width, height);
#endif
  TurnBitsQuarterPortable(at, width, height);
}

void MirrorBitLines(BYTE* to, int64_t toStep, const BYTE* from, int64_t fromStep, int64_t lines,
                    int64_t width, KernelCode code) {
  if (width <= 0 || lines <= 0) return;
#ifdef KM_BIT_KERNELS_X86
  if (code == KernelCode::kBest && HasVectorKernels())
    return MirrorBitLinesGfni(to, toStep, from, fromStep, lines, static_cast<size_t>(width));
#endif
#ifdef KM_AVX2_MIRROR
  static const bool hasAvx2 = ProcessorHasAvx2();
  if ((code == KernelCode::kBest || code == KernelCode::kAvx2) && hasAvx2)
    return MirrorBitLinesAvx2(to, toStep, from, fromStep, lines, static_cast<size_t>(width));
#endif
#ifdef KM_SSSE3_BIT_MIRROR
  if ((code == KernelCode::kBest && PrefersSsse3Mirror()) ||
      (code == KernelCode::kSsse3 && ProcessorHasSsse3()))
    return MirrorBitLinesSsse3(to, toStep, from, fromStep, lines, static_cast<size_t>(width));
#endif
  MirrorBitLinesPortable(to, toStep, from, fromStep, lines, static_cast<size_t>(width));
}

void ShiftBitLinesLeft(BYTE* p, int64_t step, int64_t lines, size_t bytes, unsigned bits,
                       KernelCode code) {
  if (!p || bytes == 0 || bits == 0 || bits > 7) return;
#ifdef KM_BIT_KERNELS_X86
  if (code == KernelCode::kBest && HasVectorKernels()) {
    for (int64_t y = 0; y < lines; ++y) ShiftBitRowLeftGfni(p + y * step, bytes, bits);
    return;
  }
#endif
  (void)code;
  for (int64_t y = 0; y < lines; ++y) ShiftBitRowLeft(p + y * step, bytes, bits);
}

}  // namespace km::image
