// Row kernels of the whole-image operations: plain loops over contiguous rows that the compiler
// can vectorise, with no calls inside.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/types.h"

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
  for (size_t i = 0; i < bytes; ++i) destination[i] = ReverseBits(source[bytes - 1 - i]);
  const unsigned pad = static_cast<unsigned>(bytes * 8 - width);
  if (pad != 0) {
    for (size_t i = 0; i + 1 < bytes; ++i)
      destination[i] =
          static_cast<BYTE>((destination[i] << pad) | (destination[i + 1] >> (8 - pad)));
    destination[bytes - 1] = static_cast<BYTE>(destination[bytes - 1] << pad);
  }
}

// Transposes an 8 x 8 bit block held as eight bytes, row 0 in the most significant byte and
// column 0 in each byte's most significant bit.
inline uint64_t TransposeBits8x8(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x = x ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x = x ^ t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x = x ^ t ^ (t << 28);
  return x;
}

}  // namespace km::image
