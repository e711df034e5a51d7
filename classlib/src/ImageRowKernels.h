// Row kernels of the whole-image operations: plain loops over contiguous rows that the compiler
// can vectorise, with no calls inside.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/types.h"

// KM_CLONES("avx2", "default"): with GCC the kernel is compiled for each instruction set named,
// and the loader picks one. The pick runs before ThreadSanitizer's runtime starts, so that build
// keeps the one plain kernel, as does Clang, whose clones a caller must declare as clones too.
#if defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KM_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define KM_CLONES(...)
#endif

namespace km::image {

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

// Eight bytes in reverse order, each with its bits reversed.
inline uint64_t ReverseBits64(uint64_t v) {
  v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
  return __builtin_bswap64(v);
}

// Writes the count elements of Size bytes of source into destination in reverse order.
template <size_t Size>
void CopyElementsReversed(BYTE* __restrict destination, const BYTE* __restrict source,
                          size_t count) {
  const BYTE* from = source + (count - 1) * Size;
  for (size_t i = 0; i < count; ++i, from -= Size)
    for (size_t k = 0; k < Size; ++k) destination[i * Size + k] = from[k];
}

// A 1-bit row of width pixels (bytes = (width + 7) / 8) mirrored into destination: pixel i of the
// result is pixel width - 1 - i of the source; bits beyond the width become 0.
inline void MirrorBitRowInto(BYTE* __restrict destination, const BYTE* __restrict source,
                             size_t width) {
  const size_t bytes = (width + 7) / 8;
  if (bytes == 0) return;
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, source + bytes - 8 - i, 8);
    word = ReverseBits64(word);
    std::memcpy(destination + i, &word, 8);
  }
  for (; i < bytes; ++i) destination[i] = ReverseBits(source[bytes - 1 - i]);
  const unsigned pad = static_cast<unsigned>(bytes * 8 - width);
  if (pad != 0) {
    for (size_t i = 0; i + 1 < bytes; ++i)
      destination[i] =
          static_cast<BYTE>((destination[i] << pad) | (destination[i + 1] >> (8 - pad)));
    destination[bytes - 1] = static_cast<BYTE>(destination[bytes - 1] << pad);
  }
}

// A word loaded from 8 bytes of memory with the first byte in the top bits.
inline uint64_t FromBigEndian(uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
  return v;
}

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

// Transposes an 8 x 8 byte block held as eight words loaded from memory on a little-endian
// machine (word k: row k, its byte j at bits 8 j): afterwards word j holds column j.
inline void TransposeBytes8x8(uint64_t (&m)[8]) {
  for (int k = 0; k < 8; k += 2) {
    const uint64_t t = ((m[k] >> 8) ^ m[k + 1]) & 0x00FF00FF00FF00FFull;
    m[k + 1] ^= t;
    m[k] ^= t << 8;
  }
  for (int k : {0, 1, 4, 5}) {
    const uint64_t t = ((m[k] >> 16) ^ m[k + 2]) & 0x0000FFFF0000FFFFull;
    m[k + 2] ^= t;
    m[k] ^= t << 16;
  }
  for (int k = 0; k < 4; ++k) {
    const uint64_t t = ((m[k] >> 32) ^ m[k + 4]) & 0x00000000FFFFFFFFull;
    m[k + 4] ^= t;
    m[k] ^= t << 32;
  }
}

}  // namespace km::image
