// Pixel-run utilities: small free functions over byte runs of image rows. They allocate nothing
// and never fail.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct RoundedQuotient {
  uint64_t quotient;
  DWORD remainder;
};

// (a + b/2) / b and (a + b/2) mod b, exact for every a; a divisor of 0 gives {0, 0}. The dividend
// is 64 bits wide: the sum of the samples of a page's rectangle passes 32 bits.
RoundedQuotient DivideRounded(uint64_t a, DWORD b);
// Writes value count times, advancing step bytes each time.
void FillStrided(BYTE* p, BYTE value, DWORD step, DWORD count);
// Copies bitCount / 8 whole bytes, then the leading bitCount % 8 bits of the next byte (most
// significant first), keeping the destination's other bits of that byte.
void CopyLeadingBits(BYTE* destination, const BYTE* source, DWORD bitCount);
// Compares the whole bytes like memcmp; when they are equal, the difference of the next bytes
// masked to their leading bitCount % 8 bits.
int CompareLeadingBits(const BYTE* a, const BYTE* b, DWORD bitCount);
// Copies count bytes writing the destination backwards: source byte i goes to
// destinationEnd[-1 - i] (destinationEnd points one past the last byte written).
void CopyReversed(BYTE* destinationEnd, const BYTE* source, DWORD count);
// Mirrors a 1-bit row: the byte order and the bit order inside each byte reversed.
void MirrorBitRow(BYTE* p, DWORD byteCount);
// ReverseBytes on each complete row (totalBytes / rowBytes rows).
void MirrorRows(BYTE* p, DWORD totalBytes, DWORD rowBytes);
// MirrorRows, then the bit order of every byte reversed; nothing for a null pointer or a zero size.
void MirrorBitRows(BYTE* p, DWORD totalBytes, DWORD rowBytes);
// Copies 3-byte pixels exchanging their first and third byte (destination may equal source).
void SwapRedBlue(BYTE* destination, const BYTE* source, DWORD pixelCount);
