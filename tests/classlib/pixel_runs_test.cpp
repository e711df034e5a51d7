#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "classlib/PixelRuns.h"

namespace {

using Bytes = std::vector<BYTE>;

TEST(DivideRounded, RoundsHalfUp) {
  struct Case {
    uint64_t a;
    DWORD b;
    uint64_t q;
    DWORD r;
  } cases[] = {{7, 2, 4, 0},
               {5, 4, 1, 3},
               {6, 4, 2, 0},
               {0xFFFFFFFFu, 2, 0x80000000u, 0},
               {9, 0, 0, 0},
               // The sum of a large rectangle's samples, past 32 bits, and the largest dividend.
               {255ull * 40000000, 40000000, 255, 20000000},
               {~0ull, 0xFFFFFFFFu, 0x100000001ull, 0x7FFFFFFFu}};
  for (auto& c : cases) {
    auto d = DivideRounded(c.a, c.b);
    EXPECT_EQ(d.quotient, c.q) << c.a << "/" << c.b;
    EXPECT_EQ(d.remainder, c.r) << c.a << "/" << c.b;
  }
}

TEST(LeadingBits, CopyKeepsTheRestOfThePartialByte) {
  const Bytes src = {0xAB, 0xFF, 0x12};
  Bytes d = {0, 0x0F, 0x77};
  CopyLeadingBits(d.data(), src.data(), 11);  // one byte, then the top 3 bits
  EXPECT_EQ(d, (Bytes{0xAB, 0xEF, 0x77}));
  Bytes e = {0, 0, 0x77};
  CopyLeadingBits(e.data(), src.data(), 16);  // a whole number of bytes touches no further byte
  EXPECT_EQ(e, (Bytes{0xAB, 0xFF, 0x77}));
}

TEST(LeadingBits, CompareIgnoresBitsPastTheCount) {
  const Bytes a = {0x12, 0xF0};
  const Bytes b = {0x12, 0xFF};
  EXPECT_EQ(CompareLeadingBits(a.data(), b.data(), 12), 0);
  EXPECT_LT(CompareLeadingBits(a.data(), b.data(), 16), 0);
  const Bytes c = {0x11, 0xFF};
  EXPECT_EQ(CompareLeadingBits(a.data(), c.data(), 4), 0);
  EXPECT_GT(CompareLeadingBits(a.data(), c.data(), 8), 0);
}

TEST(LeadingBits, CompareOfWholeBytesReadsNothingPastThem) {
  // Rows at the very end of their allocations: a count of whole bytes compares those bytes and
  // reads none after them (AddressSanitizer reports a read past either buffer).
  for (DWORD bytes : {1u, 3u, 8u}) {
    SCOPED_TRACE(bytes);
    std::unique_ptr<BYTE[]> a(new BYTE[bytes]);
    std::unique_ptr<BYTE[]> b(new BYTE[bytes]);
    std::fill_n(a.get(), bytes, BYTE{0x5A});
    std::fill_n(b.get(), bytes, BYTE{0x5A});
    EXPECT_EQ(CompareLeadingBits(a.get(), b.get(), 8 * bytes), 0);
    b[bytes - 1] = 0x5B;
    EXPECT_LT(CompareLeadingBits(a.get(), b.get(), 8 * bytes), 0);
    EXPECT_EQ(CompareLeadingBits(a.get(), b.get(), 8 * bytes - 1), 0) << "the last bit is past the count";
  }
}

TEST(PixelRuns, FillCopyMirrorSwap) {
  Bytes d(7, 0);
  FillStrided(d.data(), 9, 3, 3);
  EXPECT_EQ(d, (Bytes{9, 0, 0, 9, 0, 0, 9}));

  Bytes r(4, 0);
  const Bytes s = {1, 2, 3};
  CopyReversed(r.data() + 3, s.data(), 3);
  EXPECT_EQ(r, (Bytes{3, 2, 1, 0}));

  Bytes one = {0x01};
  MirrorBitRow(one.data(), 1);
  EXPECT_EQ(one, (Bytes{0x80}));

  Bytes rows = {1, 2, 3, 4, 5, 6, 7};
  MirrorRows(rows.data(), 7, 3);
  EXPECT_EQ(rows, (Bytes{3, 2, 1, 6, 5, 4, 7}));

  Bytes bits = {0x80, 0x03, 0x01, 0x00};
  MirrorBitRows(bits.data(), 4, 2);
  EXPECT_EQ(bits, (Bytes{0xC0, 0x01, 0x00, 0x80}));
  Bytes partial = {0x80, 0x03, 0x01, 0x00, 0x01};  // a last row cut short keeps its byte order
  MirrorBitRows(partial.data(), 5, 2);
  EXPECT_EQ(partial, (Bytes{0xC0, 0x01, 0x00, 0x80, 0x80}));
  MirrorBitRows(nullptr, 4, 2);

  Bytes px = {1, 2, 3, 4, 5, 6};
  SwapRedBlue(px.data(), px.data(), 2);
  EXPECT_EQ(px, (Bytes{3, 2, 1, 6, 5, 4}));
}

}  // namespace
