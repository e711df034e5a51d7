/*
 * Works on plain runs of bytes and bits: bounded texts, reversal, inversion, shifts, bit runs and
 * columns, masks and counts. Bit i lies in byte i / 8 and is counted from the top, so bit 0 is
 * 0x80 of the first byte; the mask tables and the loops built on them share this order. Reversal
 * of bytes and bits and left shifts by less than a byte are handed to the km::image kernels.
 * Nothing is kept between calls apart from constant tables, and the caller must see to it that
 * each buffer is as long as the lengths given.
 */
#include "classlib/ByteUtils.h"

#include <array>
#include <cstring>

#include "ImageRowKernels.h"
#include "classlib/ImageKernels.h"

namespace {

// Bit b from the bottom goes to bit b from the top: 0x16 (00010110) becomes 0x68 (01101000).
constexpr std::array<BYTE, 256> MakeReverseTable() {
  std::array<BYTE, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b)
      if (i & (1u << b)) r |= 0x80u >> b;
    t[i] = static_cast<BYTE>(r);
  }
  return t;
}

// Adds up the low bit while shifting right: 0x16 gives 3.
constexpr std::array<BYTE, 256> MakeCountTable() {
  std::array<BYTE, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned n = 0;
    for (unsigned v = i; v; v >>= 1) n += v & 1u;
    t[i] = static_cast<BYTE>(n);
  }
  return t;
}

// Gives the masked bit, not 0 or 1, so compare it with 0. Index 10 reads byte 1 under mask 0x20.
inline BYTE Bit(const BYTE* data, DWORD index) { return data[index >> 3] & kBitMask[index & 7]; }

inline void PutBit(BYTE* data, DWORD index, bool on) {
  if (on)
    data[index >> 3] |= kBitMask[index & 7];
  else
    data[index >> 3] &= static_cast<BYTE>(~kBitMask[index & 7]);
}

// Sets (or clears) a run of bits; whole bytes inside the run are written at once.
void WriteBitRun(BYTE* data, DWORD first, DWORD count, bool on) {
  // A run from bit 5 with 14 bits takes 3 bits under 0x07, a whole byte under 0xFF and the last 3
  // bits under 0xE0. Bits outside the run keep their values.
  BYTE* p = data + (first >> 3);
  DWORD bit = first & 7;
  while (count > 0) {
    BYTE mask;
    DWORD taken;
    if (bit == 0 && count >= 8) {
      mask = 0xFF;
      taken = 8;
    } else if (bit + count <= 8) {
      // The run ends in this byte, so both ends are cut: bits 2 to 4 give 0x3F & 0xF8 = 0x38. The
      // sum can be 8, hence the ninth table entry.
      mask = static_cast<BYTE>(kFromBitMask[bit] & kTopBitsMask[bit + count]);
      taken = count;
    } else {
      mask = kFromBitMask[bit];
      taken = 8 - bit;
    }
    if (on)
      *p |= mask;
    else
      *p &= static_cast<BYTE>(~mask);
    ++p;
    bit = 0;
    count -= taken;
  }
}

// Goes upwards one bit at a time, so the two runs can start at different places in a byte. If they
// overlap with the destination further on, bits already written would be read again.
void CopyBitsWorker(BYTE* dst, DWORD dstBit, const BYTE* src, DWORD srcBit, DWORD count) {
  for (DWORD i = 0; i < count; ++i) PutBit(dst, dstBit + i, Bit(src, srcBit + i) != 0);
}

}  // namespace

const std::array<BYTE, 8> kBitMask = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
// Entry n keeps the first n bits of a byte, for n from 0 to 8.
const std::array<BYTE, 9> kTopBitsMask = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
// Entry n keeps everything behind the first n bits, the complement of kTopBitsMask[n].
const std::array<BYTE, 9> kFromBitMask = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01, 0x00};
const std::array<BYTE, 256> kBitReverse = MakeReverseTable();
const std::array<BYTE, 256> kBitCount = MakeCountTable();

// ---- Copies and texts. ----

DWORD MemCopy(void* destination, const void* source, DWORD length) {
  if (!destination || !source || length == 0) return 0;
  std::memcpy(destination, source, length);
  return length;
}

void MemMove(void* destination, const void* source, DWORD length) {
  if (!destination || !source || length == 0) return;
  std::memmove(destination, source, length);
}

// The terminator is not part of the search, so looking for '\0' gives null, unlike strchr.
const char* StrFindChar(const char* text, char character) {
  if (!text) return nullptr;
  for (const char* p = text; *p; ++p)
    if (*p == character) return p;
  return nullptr;
}

const char* StrFindLastChar(const char* text, char character) {
  if (!text) return nullptr;
  const char* found = nullptr;
  for (const char* p = text; *p; ++p)
    if (*p == character) found = p;
  return found;
}

DWORD StrLength(const char* text) { return text ? static_cast<DWORD>(std::strlen(text)) : 0; }

char* StrCopy(char* destination, DWORD destinationSize, const char* source) {
  if (!destination || !source || destinationSize == 0) return destination;
  DWORD n = 0;
  // Leaves room for the terminator: with a size of 4, "abcdef" becomes "abc".
  while (n + 1 < destinationSize && source[n]) {
    destination[n] = source[n];
    ++n;
  }
  destination[n] = '\0';
  return destination;
}

char* StrAppend(char* destination, DWORD destinationSize, const char* source) {
  if (!destination || !source || destinationSize == 0) return destination;
  // The size is that of the whole destination, not of the room left. With 8 bytes, "abcd" and
  // "efghij" give "abcdefg".
  DWORD used = static_cast<DWORD>(strnlen(destination, destinationSize));
  if (used == destinationSize) return destination;  // not terminated inside its room: leave it
  StrCopy(destination + used, destinationSize - used, source);
  return destination;
}

// ---- Reversal and swapping. ----

void ReverseBytes(BYTE* data, DWORD length) {
  if (!data || length < 2) return;
  // Eight bytes from each end at a time.
  km::image::ReverseBytesInPlace(data, length);
}

void SwapBytes(BYTE* a, BYTE* b) {
  BYTE t = *a;
  *a = *b;
  *b = t;
}

// Reverses the order of the groups but not the bytes in them: 1 2 3 4 5 6 7 becomes 4 5 6 1 2 3 7.
// Bytes behind the last whole group stay.
void ReverseTriplets(BYTE* data, DWORD length) {
  DWORD groups = length / 3;
  for (DWORD lo = 0, hi = groups ? groups - 1 : 0; lo < hi; ++lo, --hi)
    for (DWORD k = 0; k < 3; ++k) SwapBytes(data + lo * 3 + k, data + hi * 3 + k);
}

// Each run is reversed within itself and the runs keep their places; a remainder shorter than a
// run is left alone.
void ReverseRuns(BYTE* data, DWORD length, DWORD run) {
  if (!data || length == 0 || run == 0) return;
  for (DWORD i = 0; i < length / run; ++i) ReverseBytes(data + i * run, run);
}

// Turns the whole run end for end as bits, in place: 0x01 0x16 becomes 0x68 0x80.
void MirrorBitRun(BYTE* data, DWORD length) {
  if (!data || length == 0) return;
  // The bytes reversed and each byte's bits with them, by the processor's vector code where it
  // has one.
  km::image::MirrorBitLines(data, length, data, length, 1, int64_t{length} * 8);
}

void MirrorBitRuns(BYTE* data, DWORD length, DWORD run) {
  if (!data || length == 0 || run == 0) return;
  for (DWORD i = 0; i < length / run; ++i) MirrorBitRun(data + i * run, run);
}

void SwapWordBytes(BYTE* data, DWORD length) {
  if (!data || length == 0) return;
  // An odd last byte has no partner and stays.
  for (DWORD i = 0; i + 1 < length; i += 2) SwapBytes(data + i, data + i + 1);
}

// ---- Inversion. ----

void InvertDwords(void* data, DWORD count) {
  auto* p = static_cast<BYTE*>(data);
  for (DWORD i = 0; i < count; ++i, p += 4) {
    DWORD w;
    // Read and written through memcpy, so the data may start at any address.
    std::memcpy(&w, p, 4);
    w = ~w;
    std::memcpy(p, &w, 4);
  }
}

void InvertBytes(BYTE* data, DWORD length) {
  if (!data || length == 0) return;
  InvertDwords(data, length / 4);
  // The up to 3 bytes behind the last whole group of four: for a length of 11, bytes 8 to 10.
  for (DWORD i = length & ~3u; i < length; ++i) data[i] = static_cast<BYTE>(~data[i]);
}

void CopyInvertedDwords(void* destination, const void* source, DWORD count) {
  auto* d = static_cast<BYTE*>(destination);
  auto* s = static_cast<const BYTE*>(source);
  for (DWORD i = 0; i < count; ++i, d += 4, s += 4) {
    DWORD w;
    std::memcpy(&w, s, 4);
    w = ~w;
    std::memcpy(d, &w, 4);
  }
}

// Has no null test of its own: both pointers must be valid unless the length is 0.
void CopyInvertedBytes(BYTE* destination, const BYTE* source, DWORD length) {
  CopyInvertedDwords(destination, source, length / 4);
  for (DWORD i = length & ~3u; i < length; ++i) destination[i] = static_cast<BYTE>(~source[i]);
}

// ---- Shifting. ----

void ShiftLineBytes(BYTE* data, DWORD byteShift, DWORD lineLength, DWORD lineCount) {
  // A shift of the line's length or more leaves the lines unchanged.
  if (!data || byteShift == 0 || byteShift >= lineLength) return;
  for (DWORD y = 0; y < lineCount; ++y) {
    BYTE* line = data + static_cast<size_t>(y) * lineLength;
    // The bytes freed at the line's end are not cleared: 1 2 3 4 shifted by 1 becomes 2 3 4 4.
    std::memmove(line, line + byteShift, lineLength - byteShift);
  }
}

void ShiftLinesLeft(BYTE* data, DWORD bitShift, DWORD lineLength, DWORD lineCount) {
  if (!data || bitShift == 0 || lineLength == 0) return;
  // Whole bytes first, then the remaining bits: a shift of 19 is 2 bytes and 3 bits.
  ShiftLineBytes(data, bitShift / 8, lineLength, lineCount);
  const unsigned r = bitShift % 8;
  if (r == 0) return;
  // The bits eight bytes at a time (or by the processor's vector code).
  km::image::ShiftBitLinesLeft(data, lineLength, lineCount, lineLength, r);
}

// A positive shift moves towards the end, a negative one towards the start, and the room left is
// zeroed: 1 2 3 4 becomes 0 1 2 3 for 1 and 2 3 4 0 for -1.
void ShiftRunBytes(BYTE* data, LONG shift, DWORD length) {
  if (shift == 0 || length == 0) return;
  // Negated as unsigned, because the lowest LONG has no positive counterpart.
  const DWORD n = shift > 0 ? static_cast<DWORD>(shift) : 0u - static_cast<DWORD>(shift);
  // Also keeps length - n below from wrapping.
  if (n >= length) {
    std::memset(data, 0, length);
  } else if (shift > 0) {
    std::memmove(data + n, data, length - n);
    std::memset(data, 0, n);
  } else {
    std::memmove(data, data + n, length - n);
    std::memset(data + length - n, 0, n);
  }
}

void ShiftRunBits(BYTE* data, LONG shift, DWORD length) {
  if (!data || length == 0 || shift == 0) return;
  LONG r = shift;
  if (shift > 8 || shift < -8) {
    // Division and remainder both round towards zero: -19 gives -2 bytes and then -3 bits. Exactly
    // 8 or -8 skips this step and is done by the loops below.
    ShiftRunBytes(data, shift / 8, length);
    r = shift % 8;  // keeps the sign of shift
  }
  if (r > 0) {
    const unsigned s = static_cast<unsigned>(r);
    // Runs from the end down, since each byte needs the old value of the one before it. 0x81 0x00
    // shifted by 1 becomes 0x40 0x80.
    for (DWORD i = length - 1; i > 0; --i)
      data[i] = static_cast<BYTE>((data[i] >> s) | (data[i - 1] << (8 - s)));
    data[0] = static_cast<BYTE>(data[0] >> s);
  } else if (r < 0 && r > -8) {
    // Towards the start by 1 to 7 bits: eight bytes at a time, or by the processor's vector code.
    km::image::ShiftBitLinesLeft(data, length, 1, length, static_cast<unsigned>(-r));
  } else if (r < 0) {
    // Only -8 gets here: each byte takes over the next one and the last becomes 0.
    const unsigned s = static_cast<unsigned>(-r);
    for (DWORD i = 0; i + 1 < length; ++i)
      data[i] = static_cast<BYTE>((data[i] << s) | (data[i + 1] >> (8 - s)));
    data[length - 1] = static_cast<BYTE>(data[length - 1] << s);
  }
}

// ---- Bit runs and columns. ----

void SetBitColumn(BYTE* data, DWORD bitIndex, DWORD rowStride, DWORD rowCount) {
  // The index may lie beyond the first byte; the same bit is then set in each row, rowStride bytes
  // apart. The pointer is not tested.
  BYTE* p = data + (bitIndex >> 3);
  for (DWORD y = 0; y < rowCount; ++y, p += rowStride) *p |= kBitMask[bitIndex & 7];
}

void ClearBitColumn(BYTE* data, DWORD bitIndex, DWORD rowStride, DWORD rowCount) {
  BYTE* p = data + (bitIndex >> 3);
  for (DWORD y = 0; y < rowCount; ++y, p += rowStride)
    *p &= static_cast<BYTE>(~kBitMask[bitIndex & 7]);
}

void SetBitRun(BYTE* data, DWORD firstBit, DWORD bitCount) {
  if (!data || bitCount == 0) return;
  WriteBitRun(data, firstBit, bitCount, true);
}

void ClearBitRun(BYTE* data, DWORD firstBit, DWORD bitCount) {
  if (!data || bitCount == 0) return;
  WriteBitRun(data, firstBit, bitCount, false);
}

void CopyBits(BYTE* destination, DWORD destinationBit, const BYTE* source, DWORD bitCount) {
  if (!destination || !source || bitCount == 0) return;
  CopyBitsWorker(destination, destinationBit, source, 0, bitCount);
}

// The same copy with the arguments in another order; the position of the source pointer alone
// picks the overload.
void CopyBits(BYTE* destination, const BYTE* source, DWORD destinationBit, DWORD bitCount) {
  CopyBits(destination, destinationBit, source, bitCount);
}

void CopyBitsAt(BYTE* destination, DWORD destinationBit, const BYTE* source, DWORD sourceBit,
                DWORD bitCount) {
  if (!destination || !source || bitCount == 0) return;
  CopyBitsWorker(destination, destinationBit, source, sourceBit, bitCount);
}

// ---- Masking and counting. ----

void AndBytes(BYTE* destination, const BYTE* source, DWORD length) {
  if (!destination || !source) return;
  for (DWORD i = 0; i < length; ++i) destination[i] &= source[i];
}

void OrBytes(BYTE* destination, const BYTE* source, DWORD length) {
  if (!destination || !source) return;
  for (DWORD i = 0; i < length; ++i) destination[i] |= source[i];
}

void XorBytes(BYTE* destination, const BYTE* source, DWORD length) {
  if (!destination || !source) return;
  for (DWORD i = 0; i < length; ++i) destination[i] ^= source[i];
}

// The mask has one bit for each data byte: 0xA0 clears bytes 0 and 2 of the first eight.
void ClearMaskedBytes(BYTE* data, const BYTE* maskBits, DWORD length) {
  if (!data || !maskBits) return;
  for (DWORD i = 0; i < length; ++i)
    if (Bit(maskBits, i)) data[i] = 0;
}

// Whole bytes go eight at a time through the processor's population count where it has one (the
// clone is picked when the library loads).
KM_CLONES("popcnt", "default")
DWORD CountSetBits(const BYTE* data, DWORD bitCount) {
  if (!data || bitCount == 0) return 0;
  DWORD n = 0;
  // Stops with 1 to 64 bits left rather than 0, so that the final step always has a byte to read.
  // The order of the bytes in the word does not affect the count.
  for (; bitCount > 64; bitCount -= 64, data += 8) {
    uint64_t word;
    std::memcpy(&word, data, 8);
    n += static_cast<DWORD>(__builtin_popcountll(word));
  }
  while (bitCount > 8) {
    n += kBitCount[*data++];
    bitCount -= 8;
  }
  // Here 1 to 8 bits are left and the mask drops those behind them. For 77 bits: 64 in one word, 8
  // in one byte, then 5 under 0xF8.
  return n + kBitCount[*data & kTopBitsMask[bitCount]];
}
