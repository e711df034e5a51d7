// Row kernels of the whole-image operations: plain loops over contiguous rows that the compiler
// can vectorise, with no calls inside.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/clones.h"
#include "platform/types.h"

namespace km::image {

// Sixteen bytes as one vector (GCC and Clang vector extensions).
typedef uint8_t v16u8 __attribute__((vector_size(16)));
typedef uint8_t v32u8 __attribute__((vector_size(32)));

// The bits of a byte in reverse order, by masks and shifts (vectorises, unlike a table lookup).
inline BYTE ReverseBits(BYTE b) {
  unsigned v = b;
  v = ((v & 0xF0u) >> 4) | ((v & 0x0Fu) << 4);
  v = ((v & 0xCCu) >> 2) | ((v & 0x33u) << 2);
  v = ((v & 0xAAu) >> 1) | ((v & 0x55u) << 1);
  return static_cast<BYTE>(v);
}

// Exchanges the count bytes of two distinct rows.
inline void SwapRows(BYTE* __restrict a, BYTE* __restrict b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const BYTE t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

// Reverses the count bytes of a row in place, eight from each end at a time.
inline void ReverseBytesInPlace(BYTE* row, size_t count) {
  size_t i = 0, j = count;  // bytes [i, j) are still to be reversed
  for (; j - i >= 16; i += 8, j -= 8) {
    uint64_t left, right;
    std::memcpy(&left, row + i, 8);
    std::memcpy(&right, row + j - 8, 8);
    left = __builtin_bswap64(left);
    right = __builtin_bswap64(right);
    std::memcpy(row + i, &right, 8);
    std::memcpy(row + j - 8, &left, 8);
  }
  for (; j - i >= 2; ++i, --j) {
    const BYTE t = row[i];
    row[i] = row[j - 1];
    row[j - 1] = t;
  }
}

// A word loaded from 8 bytes of memory with the first byte in the top bits.
inline uint64_t FromBigEndian(uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
  return v;
}

// 32 bytes in reverse order, each with its bits reversed.
inline void ReverseBits32(v32u8& v) {
  v = ((v >> 4) & 0x0F) | ((v & 0x0F) << 4);
  v = ((v >> 2) & 0x33) | ((v & 0x33) << 2);
  v = ((v >> 1) & 0x55) | ((v & 0x55) << 1);
  v = __builtin_shufflevector(v, v, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                              15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

// Moves a 1-bit row of bytes bytes left by pad bits (1 to 7), 8 bytes at a time: each word takes
// its low bits from the top of the byte after it; the last byte's low bits become 0.
inline void ShiftBitRowLeft(BYTE* row, size_t bytes, unsigned pad) {
  size_t k = 0;
  for (; k + 9 <= bytes; k += 8) {
    uint64_t word;
    std::memcpy(&word, row + k, 8);
    word = FromBigEndian(word) << pad | row[k + 8] >> (8 - pad);
    word = FromBigEndian(word);
    std::memcpy(row + k, &word, 8);
  }
  for (; k + 1 < bytes; ++k) row[k] = static_cast<BYTE>((row[k] << pad) | (row[k + 1] >> (8 - pad)));
  row[bytes - 1] = static_cast<BYTE>(row[bytes - 1] << pad);
}

// Writes the count elements of Size bytes of source into destination in reverse order.
template <size_t Size>
void CopyElementsReversed(BYTE* __restrict destination, const BYTE* __restrict source,
                          size_t count) {
  size_t i = 0;
  if constexpr (Size == 3) {
    // Four elements at a time: the 16 bytes that end with them are read and their elements put
    // in reverse order into the first 12 bytes of a 16-byte write, whose last 4 bytes the next
    // elements overwrite. Reads and writes stay within the rows while 6 elements are left.
    for (; i + 6 <= count; i += 4) {
      v16u8 v;
      std::memcpy(&v, source + 3 * (count - i - 4) - 4, 16);
      v = __builtin_shufflevector(v, v, 13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 0, 0, 0, 0);
      std::memcpy(destination + 3 * i, &v, 16);
    }
  }
  for (; i < count; ++i)
    for (size_t k = 0; k < Size; ++k) destination[i * Size + k] = source[(count - 1 - i) * Size + k];
}

// Blocks of bytes put in reverse order, each byte with its bits reversed: 32 bytes by shifts and
// masks, the portable way.
struct BitsReversedByShifts {
  using Vector = v32u8;
  static void Reverse(Vector& v) { ReverseBits32(v); }
};

#if defined(__GNUC__) && !defined(__clang__)
// 16 bytes by two nibble lookups, a byte shuffle each (GCC's shuffle with a variable index):
// faster than shifts where the processor has byte shuffles (SSSE3), far slower where it has not.
struct BitsReversedByNibbles {
  using Vector = v16u8;
  static void Reverse(Vector& v) {
    // Each nibble with its 4 bits reversed.
    const v16u8 reversed = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                            0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};
    v = __builtin_shuffle(v16u8(reversed << 4), v16u8(v & 0x0F)) |
        __builtin_shuffle(reversed, v16u8(v >> 4));
    v = __builtin_shufflevector(v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  }
};
#endif

// A 1-bit row of width pixels (bytes = (width + 7) / 8) mirrored into destination: pixel i of the
// result is pixel width - 1 - i of the source; bits beyond the width become 0.
template <class Block = BitsReversedByShifts>
inline void MirrorBitRowInto(BYTE* __restrict destination, const BYTE* __restrict source,
                             size_t width) {
  constexpr size_t kBlock = sizeof(typename Block::Vector);
  const size_t bytes = (width + 7) / 8;
  if (bytes == 0) return;
  // The bytes in reverse order, each with its bits reversed, a block at a time; a row of a block
  // or more ends with its last block, which overlaps bytes already written with the same values.
  if (bytes < kBlock) {
    for (size_t i = 0; i < bytes; ++i) destination[i] = ReverseBits(source[bytes - 1 - i]);
  } else {
    for (size_t i = 0; i < bytes; i += kBlock) {
      const size_t at = std::min(i, bytes - kBlock);
      typename Block::Vector v;
      std::memcpy(&v, source + bytes - kBlock - at, kBlock);
      Block::Reverse(v);
      std::memcpy(destination + at, &v, kBlock);
    }
  }
  // The source's pad bits now lead the row.
  const unsigned pad = static_cast<unsigned>(bytes * 8 - width);
  if (pad != 0) ShiftBitRowLeft(destination, bytes, pad);
}

// The blocks at a and at b exchanged, each reversed by Block. Both are read before either is
// written, so they may overlap.
template <class Block>
inline void SwapBitsReversed(BYTE* a, BYTE* b) {
  typename Block::Vector left, right;
  std::memcpy(&left, a, sizeof left);
  std::memcpy(&right, b, sizeof right);
  Block::Reverse(left);
  Block::Reverse(right);
  std::memcpy(a, &right, sizeof right);
  std::memcpy(b, &left, sizeof left);
}

// The bytes [i, j) of a row reversed in place, each with its bits reversed: the one to two
// blocks' worth a row's mirror leaves between its blocks.
inline void ReverseBitsBetween(BYTE* row, size_t i, size_t j) {
  for (; j - i >= 2; ++i, --j) {
    const BYTE t = row[i];
    row[i] = ReverseBits(row[j - 1]);
    row[j - 1] = ReverseBits(t);
  }
  if (j - i == 1) row[i] = ReverseBits(row[i]);
}

// MirrorBitRowInto in place.
template <class Block = BitsReversedByShifts>
inline void MirrorBitRow(BYTE* row, size_t width) {
  constexpr size_t kBlock = sizeof(typename Block::Vector);
  const size_t bytes = (width + 7) / 8;
  if (bytes == 0) return;
  // Bytes [i, j) are still to be reversed, a block from each end at a time; the last one to two
  // blocks go as two blocks that overlap.
  size_t i = 0, j = bytes;
  for (; j - i >= 2 * kBlock; i += kBlock, j -= kBlock)
    SwapBitsReversed<Block>(row + i, row + j - kBlock);
  if (j - i >= kBlock) {
    SwapBitsReversed<Block>(row + i, row + j - kBlock);
    i = j;
  }
  ReverseBitsBetween(row, i, j);
  // The row's pad bits now lead it.
  const unsigned pad = static_cast<unsigned>(bytes * 8 - width);
  if (pad != 0) ShiftBitRowLeft(row, bytes, pad);
}

// How a quarter turn walks a plane of width x height elements: the source line that becomes
// result column c is fromFirst + c * fromStep, the result line of source column x is
// toFirst + x * toStep.
struct TurnLines {
  const BYTE* fromFirst;
  int64_t fromStep;
  BYTE* toFirst;
  int64_t toStep;

  static TurnLines Of(BYTE* to, int64_t toStride, const BYTE* from, int64_t fromStride,
                      int64_t width, int64_t height, bool clockwise) {
    return {from + (clockwise ? (height - 1) * fromStride : 0),
            clockwise ? -fromStride : fromStride, to + (clockwise ? 0 : (width - 1) * toStride),
            clockwise ? toStride : -toStride};
  }
};

// Transposes a 64 x 64 bit block, row r in word r with column 0 in the top bit: afterwards word c
// holds column c, row 0 in the top bit. Each step swaps the off-diagonal quarters of blocks of
// twice its width: the top-right quarter (low bits of the upper words) with the bottom-left one.
inline void TransposeBits64x64(uint64_t (&m)[64]) {
  uint64_t mask = 0x00000000FFFFFFFFull;
  for (int width = 32; width != 0; width >>= 1, mask ^= mask << width) {
    for (int block = 0; block < 64; block += 2 * width) {
      for (int k = block; k < block + width; ++k) {
        const uint64_t t = (m[k] ^ (m[k + width] >> width)) & mask;
        m[k] ^= t;
        m[k + width] ^= t << width;
      }
    }
  }
}

// Transposes a 16 x 16 byte block, row k in m[k]: afterwards m[j] holds column j. Each step
// interleaves the bytes of row i with those of row i + 8 into rows 2 i (first halves) and 2 i + 1
// (second halves), which moves byte (row, column) to the place whose 8-bit index is the old one
// rotated left by one; four steps rotate by four, row and column exchanged.
inline void TransposeBytes16x16(v16u8 (&m)[16]) {
  for (int step = 0; step < 4; ++step) {
    v16u8 t[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = __builtin_shufflevector(m[i], m[i + 8], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21,
                                         6, 22, 7, 23);
      t[2 * i + 1] = __builtin_shufflevector(m[i], m[i + 8], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28,
                                             13, 29, 14, 30, 15, 31);
    }
    for (int k = 0; k < 16; ++k) m[k] = t[k];
  }
}

}  // namespace km::image
