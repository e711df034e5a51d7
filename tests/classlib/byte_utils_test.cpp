/*
 * Checks the bit and byte helpers against tables of small worked cases and, for long runs, against
 * plain loops that compute the same result a byte at a time. In bit runs and columns, bits are
 * numbered from the top of the first byte, so bit 0 is 0x80 and bit 10 is 0x20 of byte 1. The
 * shifting and mirroring helpers change the caller's buffer in place, so a test either works on a
 * fresh copy or carries the result of one call into the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/ByteUtils.h"

namespace {

using Bytes = std::vector<BYTE>;

TEST(BitTables, AgreeWithTheirDefinitions) {
  for (unsigned i = 0; i < 256; ++i) {
    unsigned reversed = 0, count = 0;
    // Bit b moves to position 7 - b, so 0x03 must be listed as 0xC0 in the reversal table and as 2
    // in the count table.
    for (unsigned b = 0; b < 8; ++b) {
      if (i & kBitMask[b]) {
        reversed |= kBitMask[7 - b];
        ++count;
      }
    }
    EXPECT_EQ(kBitReverse[i], reversed) << i;
    EXPECT_EQ(kBitCount[i], count) << i;
  }
  // These tables have nine entries, since both 0 and 8 bits are valid. For n = 3, 0xFF00 >> 3 is
  // 0x1FE0, whose low byte 0xE0 holds the top three bits, and 0xFF >> 3 is 0x1F, the remaining
  // five.
  for (unsigned n = 0; n <= 8; ++n) {
    EXPECT_EQ(kTopBitsMask[n], static_cast<BYTE>(0xFF00u >> n)) << n;
    EXPECT_EQ(kFromBitMask[n], static_cast<BYTE>(0xFFu >> n)) << n;
  }
}

TEST(ShiftRunBits, MovesBitsAcrossBytes) {
  // A positive shift moves bits towards later bytes, a negative one towards the first, and vacated
  // bits become zero. A shift of 12 splits into one whole byte and four bits: AB CD EF becomes 00
  // 0A BC. A shift of 40 exceeds the 16 bits of its run, so nothing remains.
  struct Case {
    Bytes in;
    LONG shift;
    Bytes out;
  } cases[] = {
      {{0x81, 0x80}, 1, {0x40, 0xC0}},
      {{0x81, 0x80}, -1, {0x03, 0x00}},
      {{0xAB, 0xCD}, 8, {0x00, 0xAB}},
      {{0xAB, 0xCD}, -8, {0xCD, 0x00}},
      {{0xAB, 0xCD, 0xEF}, 12, {0x00, 0x0A, 0xBC}},
      {{0xAB, 0xCD, 0xEF}, -12, {0xDE, 0xF0, 0x00}},
      {{0xAB, 0xCD, 0xEF}, 16, {0x00, 0x00, 0xAB}},
      {{0xAB, 0xCD}, 40, {0x00, 0x00}},
      {{0xAB, 0xCD}, 0, {0xAB, 0xCD}},
  };
  for (auto& c : cases) {
    Bytes d = c.in;
    ShiftRunBits(d.data(), c.shift, static_cast<DWORD>(d.size()));
    EXPECT_EQ(d, c.out) << "shift " << c.shift;
  }
}

// Runs of every length around the 8-, 32- and 64-byte blocks the vector code moves, from both
// ends and with the blocks that overlap in the middle, against a plain byte-by-byte reference.
TEST(BitRunKernels, LongRunsAgreeWithTheirByteByByteDefinitions) {
  for (DWORD length : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 127u, 128u, 129u,
                       191u, 255u, 256u, 257u}) {
    SCOPED_TRACE(length);
    Bytes in(length);
    // 37 is odd, so 256 consecutive bytes of this pattern all differ, and a block moved to the
    // wrong place shows up.
    for (DWORD i = 0; i < length; ++i) in[i] = static_cast<BYTE>(i * 37 + 11);

    Bytes mirrored = in;
    MirrorBitRun(mirrored.data(), length);
    Bytes expected(length);
    for (DWORD i = 0; i < length; ++i) expected[i] = kBitReverse[in[length - 1 - i]];
    EXPECT_EQ(mirrored, expected) << "mirrored";

    for (LONG shift = 1; shift <= 7; ++shift) {
      Bytes shifted = in;
      ShiftRunBits(shifted.data(), -shift, length);
      // The reference reads the untouched input. For a shift of 3, a byte is in[i] << 3 joined
      // with in[i + 1] >> 5; the last byte has no successor and is filled with zeros.
      for (DWORD i = 0; i < length; ++i)
        expected[i] = static_cast<BYTE>((in[i] << shift) | (i + 1 < length ? in[i + 1] >> (8 - shift) : 0));
      EXPECT_EQ(shifted, expected) << "shifted left by " << shift;
    }
  }
}

// The three calls act on one buffer in turn. The last shift, 9 bytes, is longer than the run of
// four and must clear it without reaching outside.
TEST(ShiftRunBytes, ZeroesWhatItVacates) {
  Bytes d = {1, 2, 3, 4};
  ShiftRunBytes(d.data(), 1, 4);
  EXPECT_EQ(d, (Bytes{0, 1, 2, 3}));
  ShiftRunBytes(d.data(), -2, 4);
  EXPECT_EQ(d, (Bytes{2, 3, 0, 0}));
  ShiftRunBytes(d.data(), -9, 4);
  EXPECT_EQ(d, (Bytes{0, 0, 0, 0}));
}

TEST(ShiftLinesLeft, ShiftsEveryLineAndFillsTheLastByte) {
  // Two lines of two bytes, shifted by 3 bits.
  Bytes d = {0x81, 0xFF, 0x0F, 0x80};
  // After the shift come the bytes per line and the number of lines. The first line, 1000 0001
  // 1111 1111, becomes 0000 1111 1111 1000.
  ShiftLinesLeft(d.data(), 3, 2, 2);
  EXPECT_EQ(d, (Bytes{0x0F, 0xF8, 0x7C, 0x00}));
  // Whole bytes first: the line's tail keeps its old value.
  Bytes e = {0x11, 0x22, 0x33};
  ShiftLinesLeft(e.data(), 8, 3, 1);
  EXPECT_EQ(e, (Bytes{0x22, 0x33, 0x33}));
}

TEST(BitRuns, SetAndClear) {
  struct Case {
    DWORD first, count;
    Bytes set;
  } cases[] = {
      {3, 7, {0x1F, 0xC0, 0x00}}, {0, 8, {0xFF, 0x00, 0x00}}, {4, 20, {0x0F, 0xFF, 0xFF}},
      {9, 1, {0x00, 0x40, 0x00}}, {2, 3, {0x38, 0x00, 0x00}}, {0, 0, {0x00, 0x00, 0x00}},
  };
  // Setting starts from zeros and clearing from ones, so a bit changed outside the run fails
  // either way. The run 3+7 covers bits 3 to 9: the low five bits of byte 0 and the top two of
  // byte 1.
  for (auto& c : cases) {
    Bytes d(3, 0);
    SetBitRun(d.data(), c.first, c.count);
    EXPECT_EQ(d, c.set) << c.first << "+" << c.count;
    Bytes e(3, 0xFF);
    ClearBitRun(e.data(), c.first, c.count);
    for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i], static_cast<BYTE>(~c.set[i]));
  }
}

TEST(BitColumns, TouchOneBitPerRow) {
  Bytes d(6, 0);
  // Bit 10 counts from the start of each two-byte row, which selects 0x20 in the row's second
  // byte.
  SetBitColumn(d.data(), 10, 2, 3);
  EXPECT_EQ(d, (Bytes{0, 0x20, 0, 0x20, 0, 0x20}));
  ClearBitColumn(d.data(), 10, 2, 2);
  EXPECT_EQ(d, (Bytes{0, 0, 0, 0, 0, 0x20}));
}

TEST(CopyBits, CopiesAtAnyBitOffset) {
  const Bytes src = {0xB5, 0x0F};  // 1011 0101 0000 1111
  Bytes d(3, 0);
  CopyBits(d.data(), 5, src.data(), 9);  // bits 101101010 at 5..13
  EXPECT_EQ(d, (Bytes{0x05, 0xA8, 0x00}));
  Bytes e(3, 0);
  CopyBits(e.data(), src.data(), 5, 9);  // the second argument order
  EXPECT_EQ(e, d);
  // Starting from ones proves that zero bits are written too, and that the byte after the eight
  // copied bits is left alone.
  Bytes f(2, 0xFF);
  CopyBitsAt(f.data(), 0, src.data(), 4, 8);  // 0101 0000
  EXPECT_EQ(f, (Bytes{0x50, 0xFF}));
}

TEST(CountSetBits, CountsTheLeadingBits) {
  struct Case {
    Bytes data;
    DWORD bits;
    DWORD count;
  } cases[] = {
      {{0xFF}, 3, 3},        {{0xFF}, 8, 8},       {{0xFF, 0xFF}, 9, 9},
      {{0x0F, 0xF0}, 12, 8}, {{0x01, 0x00}, 7, 0}, {{0xFF}, 0, 0},
  };
  // Counting begins at the top bit: the first seven bits of 01 00 hold none, because the only set
  // bit is the eighth.
  for (auto& c : cases) EXPECT_EQ(CountSetBits(c.data.data(), c.bits), c.count) << c.bits;
  EXPECT_EQ(CountSetBits(nullptr, 8), 0u);
}

TEST(Mirroring, ReversesBytesBitsAndTriplets) {
  struct Case {
    Bytes in, out;
  } bitRuns[] = {
      {{0x01, 0x80}, {0x01, 0x80}},
      {{0x80, 0x00}, {0x00, 0x01}},
      {{0x12, 0x34, 0xC0}, {0x03, 0x2C, 0x48}},
  };
  // Mirroring reverses the order of the bytes and the bits within each: 12 34 C0 is read as C0 34
  // 12 and becomes 03 2C 48.
  for (auto& c : bitRuns) {
    Bytes d = c.in;
    MirrorBitRun(d.data(), static_cast<DWORD>(d.size()));
    EXPECT_EQ(d, c.out);
  }
  Bytes t = {1, 2, 3, 4, 5, 6};
  ReverseTriplets(t.data(), 6);
  EXPECT_EQ(t, (Bytes{4, 5, 6, 1, 2, 3}));
  Bytes t3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ReverseTriplets(t3.data(), 9);
  EXPECT_EQ(t3, (Bytes{7, 8, 9, 4, 5, 6, 1, 2, 3}));
  Bytes r = {1, 2, 3, 4, 5, 6, 7};
  ReverseRuns(r.data(), 7, 3);  // the incomplete last run stays
  EXPECT_EQ(r, (Bytes{3, 2, 1, 6, 5, 4, 7}));
  Bytes m = {0x80, 0x01, 0xC0, 0x00};
  // Each two-byte run is mirrored by itself. 80 01 is its own mirror, while C0 00 becomes 00 03.
  MirrorBitRuns(m.data(), 4, 2);
  EXPECT_EQ(m, (Bytes{0x80, 0x01, 0x00, 0x03}));
  Bytes w = {1, 2, 3, 4, 5};
  SwapWordBytes(w.data(), 5);
  EXPECT_EQ(w, (Bytes{2, 1, 4, 3, 5}));
}

TEST(Inversion, ComplementsWordsAndTailBytes) {
  const Bytes src = {0x00, 0xFF, 0x0F, 0xF0, 0x12, 0x34};
  Bytes d(6, 0xAA);
  CopyInvertedBytes(d.data(), src.data(), 6);
  EXPECT_EQ(d, (Bytes{0xFF, 0x00, 0xF0, 0x0F, 0xED, 0xCB}));
  InvertBytes(d.data(), 6);
  EXPECT_EQ(d, src);
  InvertBytes(d.data() + 1, 3);  // unaligned, shorter than a word
  EXPECT_EQ(d, (Bytes{0x00, 0x00, 0xF0, 0x0F, 0x12, 0x34}));
}

TEST(Masking, CombinesBytes) {
  Bytes d = {0xF0, 0xF0, 0xF0};
  const Bytes s = {0x3C, 0x3C, 0x3C};
  AndBytes(d.data(), s.data(), 1);
  OrBytes(d.data() + 1, s.data(), 1);
  XorBytes(d.data() + 2, s.data(), 1);
  EXPECT_EQ(d, (Bytes{0x30, 0xFC, 0xCC}));

  Bytes data(10, 7);
  const Bytes mask = {0x81, 0x40};  // data bytes 0, 7 and 9
  ClearMaskedBytes(data.data(), mask.data(), 10);
  EXPECT_EQ(data, (Bytes{0, 7, 7, 7, 7, 7, 7, 0, 7, 0}));
}

TEST(Texts, FindLengthCopyAppend) {
  const char* path = "C:\\dir\\file.txt";
  EXPECT_EQ(StrFindChar(path, '\\'), path + 2);
  EXPECT_EQ(StrFindLastChar(path, '\\'), path + 6);
  EXPECT_EQ(StrFindChar(path, '?'), nullptr);
  EXPECT_EQ(StrFindLastChar(path, '?'), nullptr);
  EXPECT_EQ(StrLength(path), 15u);
  EXPECT_EQ(StrLength(nullptr), 0u);

  char buf[8];
  // The size includes the terminator, so eight characters hold seven of text and the append has
  // room for only "defg".
  StrCopy(buf, sizeof buf, "abc");
  StrAppend(buf, sizeof buf, "defghij");  // cut to fit
  EXPECT_EQ(std::string(buf), "abcdefg");
  StrCopy(buf, sizeof buf, "0123456789");
  EXPECT_EQ(std::string(buf), "0123456");

  BYTE a[4] = {1, 2, 3, 4};
  BYTE b[4] = {};
  EXPECT_EQ(MemCopy(b, a, 4), 4u);
  EXPECT_EQ(MemCopy(nullptr, a, 4), 0u);
  // The ranges overlap: copying forwards byte by byte would give 1 1 1 1.
  MemMove(a + 1, a, 3);
  EXPECT_EQ(Bytes(a, a + 4), (Bytes{1, 1, 2, 3}));
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{1, 2, 3, 4}));
}

}  // namespace
