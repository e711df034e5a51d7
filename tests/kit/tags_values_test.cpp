// Value types: rational normalisation and arithmetic, packed ratios, texts and value arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKAsciiC.h"
#include "kit/tags/SDKLongC.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKValueArrayC.h"

namespace {

// Checks the value types on their own, without a tag or driver. Construction from two numbers or
// by copy reduces and scales a rational's terms, while a host record or an assignment keeps them.
// Raw uses the host record to reach terms at the edge of 32 bits, and ExpectTerms looks at both
// terms, since equality alone would not tell 1/2 from 2/4. The text and array cases cover
// ownership of copies, resizing and refused indexes.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The temporary is returned directly, so C++17 builds it in place; passing through the normalising
// copy constructor would turn 6/4 into 3/2.
SDKRatC Raw(int32_t n, int32_t d) { return SDKRatC(SDKHostRational{n, d}); }

void ExpectTerms(const SDKRatC& r, int32_t n, int32_t d, const char* what) {
  EXPECT_EQ(r.GetNumerator(), n) << what;
  EXPECT_EQ(r.GetDenominator(), d) << what;
}

// A common divisor is taken out first, then both terms are divided by 10 while the denominator is
// above 1000000: 123456789/100000000 takes two steps to 1234567/1000000. A zero denominator
// becomes 1.
TEST(RationalTest, ConstructionNormalises) {
  struct Case {
    int32_t n, d, wantN, wantD;
  } cases[] = {
      {6, 4, 3, 2},
      {-6, 4, -3, 2},
      {6, -4, 3, -2},  // the sign stays with the denominator
      {-6, -4, -3, -2},
      {5, 0, 5, 1},
      {0, 0, 0, 1},
      {0, 7, 0, 1},
      {2540000, 1000000, 127, 50},
      {123456789, 100000000, 1234567, 1000000},
      {1234567, 2000000, 123456, 200000},
      {1, 3000000, 0, 300000},             // one scaling step; the zero numerator keeps it
      {2000001, 2000000, 200000, 200000},  // not reduced again after scaling
      {1, -3000000, 1, -3000000},          // a negative denominator is never scaled
      {kMin, kMin, -1, -1},  // the divisor 2^31 is taken in 64 bits
      {kMin, -1, kMin, -1},
      {kMax, 1, kMax, 1},
      {kMax, kMax - 1, 214748, 214748},
  };
  for (const auto& c : cases) {
    ExpectTerms(SDKRatC(c.n, c.d), c.wantN, c.wantD, (std::to_string(c.n) + "/" + std::to_string(c.d)).c_str());
  }
}

// For 2^40/3, ten halvings bring the numerator down to 2^30, which fits where 2^31 would not. The
// denominator falls from 3 to 1 to 0 and is then set to 1.
TEST(RationalTest, WideConstructionHalvesUntilBothTermsFit) {
  struct Case {
    int64_t n, d;
    int32_t wantN, wantD;
  } cases[] = {
      {int64_t{1} << 32, 1, 1073741824, 1},  // the denominator becomes 0 on the way, then 1
      {int64_t{1} << 40, 3, 1073741824, 1},
      {-(int64_t{1} << 32), int64_t{1} << 33, -1, 2},
      {6, 4, 3, 2},
  };
  for (const auto& c : cases) {
    ExpectTerms(SDKRatC::FromWide(c.n, c.d), c.wantN, c.wantD, std::to_string(c.n).c_str());
  }
}

TEST(RationalTest, CopyNormalisesButAssignmentKeepsTheTerms) {
  const SDKRatC raw = Raw(6, 4);
  ExpectTerms(raw, 6, 4, "host record");
  const SDKRatC copy(raw);
  ExpectTerms(copy, 3, 2, "copy");
  SDKRatC assigned;
  assigned = raw;
  ExpectTerms(assigned, 6, 4, "assignment");

  SDKRatC r(3, 4);
  const int32_t yielded = (r = 7);
  EXPECT_EQ(yielded, 7);
  ExpectTerms(r, 7, 1, "assigned a long");
  EXPECT_EQ(r.ToRecord().lNumerator, 7);
  EXPECT_EQ(r.ToRecord().lDenominator, 1);
}

// 1/1000000 + 1/1000000 is 2000000/10^12 by cross products. Nine halvings give 3906/1953125000,
// reduced to 1953/976562500, and three divisions by 10 leave 1/976562. AddDirect adds the
// numerators when the denominators are equal, so it gets 2/1000000 = 1/500000.
TEST(RationalTest, ArithmeticUsesWideCrossProducts) {
  struct Case {
    SDKRatC got;
    int32_t n, d;
    const char* what;
  } cases[] = {
      {SDKRatC(1, 2) + SDKRatC(1, 3), 5, 6, "1/2 + 1/3"},
      {SDKRatC(1, 2) - SDKRatC(1, 3), 1, 6, "1/2 - 1/3"},
      {SDKRatC(2, 3) * SDKRatC(3, 4), 1, 2, "2/3 * 3/4"},
      {SDKRatC(1, 2) / SDKRatC(1, 4), 2, 1, "1/2 / 1/4"},
      {SDKRatC(3, 4) / SDKRatC(0), 3, 1, "quotient by zero"},
      {SDKRatC(65536) * SDKRatC(65536), 1073741824, 1, "product beyond 32 bits"},
      {Raw(kMin, kMin) + Raw(kMin, kMin), 2, 1, "sum of products beyond 64 bits"},
      {Raw(kMin, 1) - Raw(kMax, 1), -2147483647, 1, "difference beyond 32 bits"},
      {SDKRatC(1, 1000000) + SDKRatC(1, 1000000), 1, 976562, "ordinary sum over a million"},
      {SDKRatC::AddDirect(SDKRatC(1, 1000000), SDKRatC(1, 1000000)), 1, 500000, "direct sum"},
      {SDKRatC::AddDirect(SDKRatC(1, 2), SDKRatC(1, 3)), 5, 6, "direct sum, unequal denominators"},
  };
  for (const auto& c : cases) ExpectTerms(c.got, c.n, c.d, c.what);
}

TEST(RationalTest, ComparisonsAreExactNearOverflow) {
  EXPECT_TRUE(SDKRatC(1, 2) == Raw(2, 4));
  EXPECT_TRUE(SDKRatC(1, 3) < SDKRatC(1, 2));
  // The cross products are 10000000000 and 9999999999: one apart and too wide for 32 bits.
  EXPECT_TRUE(SDKRatC(100000, 99999) > SDKRatC(100001, 100000));
  EXPECT_FALSE(SDKRatC(100000, 99999) == SDKRatC(100001, 100000));
  // Terms of full width: (x+1)/x against x/(x-1); the cross products differ by one in 2^62.
  const SDKRatC a = Raw(kMax, kMax - 1);
  const SDKRatC b = Raw(kMax - 1, kMax - 2);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(a <= b);
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(b >= a);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(Raw(kMin, kMin) == Raw(kMax, kMax));
  // A negative denominator compares by its cross products as they are.
  EXPECT_TRUE(SDKRatC(1, -2) == SDKRatC(-1, 2));
}

// A zero denominator yields the numerator. kMin / -1 would be 2^31, which no int32_t can hold, so
// that case is expected to give kMin.
TEST(RationalTest, ConversionToLongTruncatesTowardZero) {
  struct Case {
    SDKRatC r;
    int32_t want;
  } cases[] = {
      {SDKRatC(7, 2), 3}, {SDKRatC(-7, 2), -3}, {SDKRatC(7, -2), -3}, {Raw(5, 0), 5}, {Raw(kMin, -1), kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(c.r.ToLong(), c.want) << c.r.GetNumerator() << "/" << c.r.GetDenominator();
}

// The denominator takes the high half and the numerator the low: 17/2 packs as 0x0002 and 0x0011.
// Terms that are too wide are halved together, so 65536/1 ends as 32768/0.
TEST(RationalTest, PackRatio16) {
  EXPECT_EQ(SDKPackRatio16(17, 2), 0x00020011u);
  EXPECT_EQ(SDKPackRatio16(200000, 100000), 0x61A8C350u);  // halved twice
  EXPECT_EQ(SDKPackRatio16(65535, 65535), 0xFFFFFFFFu);
  EXPECT_EQ(SDKPackRatio16(65536, 1), 0x00008000u);
  EXPECT_EQ(SDKPackRatio16(-1, 2), 0x0002FFFFu);
}

TEST(LongValueTest, AssignmentYieldsTheLong) {
  SDKLongC v;
  EXPECT_EQ(static_cast<int32_t>(v), 0);
  EXPECT_EQ((v = -5), -5);
  EXPECT_EQ(static_cast<int32_t>(v), -5);
}

TEST(AsciiValueTest, OwnsItsCopyAndNeverReadsNull) {
  SDKAsciiC none;
  EXPECT_FALSE(none.HasText());
  EXPECT_STREQ(static_cast<const char*>(none), "");
  SDKAsciiC fromNull(static_cast<const char*>(nullptr));
  EXPECT_FALSE(fromNull.HasText());

  char buffer[] = "Letter";
  SDKAsciiC a(buffer);
  buffer[0] = 'X';
  EXPECT_STREQ(a.GetText(), "Letter");

  SDKAsciiC b(a);
  EXPECT_NE(b.GetText(), a.GetText());
  const SDKAsciiC& itself = a;
  a = itself;  // from itself
  EXPECT_STREQ(a.GetText(), "Letter");
  // The source pointer lies in the buffer being replaced, so the new copy has to be made before
  // the old one is released.
  a = a.GetText();  // from the text it holds
  EXPECT_STREQ(a.GetText(), "Letter");
  a = static_cast<const char*>(nullptr);
  EXPECT_FALSE(a.HasText());
  EXPECT_STREQ(b.GetText(), "Letter");
}

// An array starts with one item. Growing adds zero items, shrinking drops them from the end, and a
// refused negative count leaves the array as it was.
TEST(ValueArrayTest, ResizeKeepsTheFirstItems) {
  SDKValueArrayC<SDKLongC> v;
  EXPECT_EQ(v.Count(), 1);
  v.At(0) = 7;
  v.Resize(3);
  EXPECT_EQ(v.Count(), 3);
  EXPECT_EQ(static_cast<int32_t>(v.At(0)), 7);
  EXPECT_EQ(static_cast<int32_t>(v.At(2)), 0);
  v.At(2) = 9;
  v.Resize(1);
  EXPECT_EQ(v.Count(), 1);
  EXPECT_EQ(static_cast<int32_t>(v.At(0)), 7);
  EXPECT_THROW(v.Resize(-1), int32_t);
  EXPECT_EQ(v.Count(), 1);
}

TEST(ValueArrayTest, IndexOutsideTheItemsIsRefused) {
  SDKValueArrayC<SDKRatC> v;
  v.Resize(2);
  for (int32_t i : {-1, 2, 0xFFFF, kMax}) {
    // Getting past At means that nothing was thrown. The handler must name int32_t exactly,
    // because catching does not convert between integer types.
    try {
      v.At(i);
      ADD_FAILURE() << i;
    } catch (int32_t code) {
      EXPECT_EQ(code, ZON_ERR_PARAM);
    }
  }
}

TEST(ValueArrayTest, AssignmentCopiesTextsAndRawRationals) {
  SDKValueArrayC<SDKAsciiC> a;
  a.Resize(2);
  a.At(1) = "A4";
  SDKValueArrayC<SDKAsciiC> b;
  b = a;
  EXPECT_EQ(b.Count(), 2);
  EXPECT_STREQ(b.At(1).GetText(), "A4");
  EXPECT_NE(b.At(1).GetText(), a.At(1).GetText());

  SDKValueArrayC<SDKRatC> r;
  r.At(0) = Raw(6, 4);
  SDKValueArrayC<SDKRatC> s;
  // The array has to assign its items: copy-constructing them would reduce 6/4 to 3/2.
  s = r;
  EXPECT_EQ(s.At(0).GetNumerator(), 6);
  EXPECT_EQ(s.At(0).GetDenominator(), 4);
}

}  // namespace
