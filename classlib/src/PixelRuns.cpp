#include "classlib/PixelRuns.h"

#include <cstring>

#include "ImageRowKernels.h"
#include "classlib/ByteUtils.h"
#include "classlib/ImageKernels.h"
#include "platform/clones.h"

RoundedQuotient DivideRounded(uint64_t a, DWORD b) {
  if (b == 0) return {0, 0};
  // a / b first, then half the divisor added to the remainder (below 1.5 b), so that nothing
  // overflows however large a is.
  const uint64_t rest = a % b + b / 2;
  return {a / b + rest / b, static_cast<DWORD>(rest % b)};
}

void FillStrided(BYTE* p, BYTE value, DWORD step, DWORD count) {
  for (DWORD i = 0; i < count; ++i, p += step) *p = value;
}

void CopyLeadingBits(BYTE* destination, const BYTE* source, DWORD bitCount) {
  const DWORD whole = bitCount / 8;
  std::memcpy(destination, source, whole);
  const BYTE mask = kTopBitsMask[bitCount % 8];
  if (mask)
    destination[whole] = static_cast<BYTE>((destination[whole] & ~mask) | (source[whole] & mask));
}

int CompareLeadingBits(const BYTE* a, const BYTE* b, DWORD bitCount) {
  const DWORD whole = bitCount / 8;
  if (int c = std::memcmp(a, b, whole)) return c;
  // A count of whole bytes ends there: the byte after them may lie past either buffer.
  const BYTE mask = kTopBitsMask[bitCount % 8];
  if (!mask) return 0;
  return static_cast<int>(a[whole] & mask) - static_cast<int>(b[whole] & mask);
}

// A copy, then its bytes reversed eight from each end at a time (compiled for the processor's
// vectors too, picked when the library loads).
KM_CLONES("avx2", "ssse3", "default")
void CopyReversed(BYTE* destinationEnd, const BYTE* source, DWORD count) {
  if (count == 0) return;
  BYTE* destination = destinationEnd - count;
  std::memcpy(destination, source, count);
  km::image::ReverseBytesInPlace(destination, count);
}

void MirrorBitRow(BYTE* p, DWORD byteCount) { MirrorBitRun(p, byteCount); }

void MirrorRows(BYTE* p, DWORD totalBytes, DWORD rowBytes) {
  if (!p || rowBytes == 0) return;
  for (DWORD row = 0; row < totalBytes / rowBytes; ++row)
    ReverseBytes(p + row * rowBytes, rowBytes);
}

void MirrorBitRows(BYTE* p, DWORD totalBytes, DWORD rowBytes) {
  if (!p || totalBytes == 0 || rowBytes == 0) return;
  // Each complete row's bytes reversed and their bits with them, by the processor's vector code
  // where it has one; the bytes after the last complete row only have their bits reversed.
  const DWORD rows = totalBytes / rowBytes;
  km::image::MirrorBitLines(p, rowBytes, p, rowBytes, rows, int64_t{rowBytes} * 8);
  for (DWORD i = rows * rowBytes; i < totalBytes; ++i) p[i] = km::image::ReverseBits(p[i]);
}

void SwapRedBlue(BYTE* destination, const BYTE* source, DWORD pixelCount) {
  for (DWORD i = 0; i < pixelCount; ++i, destination += 3, source += 3) {
    const BYTE r = source[0], g = source[1], b = source[2];
    destination[0] = b;
    destination[1] = g;
    destination[2] = r;
  }
}
