// Packing a ratio into two 15-bit halves, the greatest common divisor, and the kit's version text.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKRatC.h"

namespace {

struct PackCase {
  uint32_t first;
  uint32_t second;
  uint32_t packed;
};

TEST(RatioPacking, EachTermFitsFifteenBits) {
  const PackCase cases[] = {
      {2400, 1700, 0x06A40960},   // both fit
      {40000, 1000, 0x00010028},  // reduced by their divisor to 40:1
      {40001, 1000, 0x03337FFF},  // scaled: 32767 * 1000 / 40001 = 819
      {1000, 40001, 0x7FFF0332},  // the first term scaled comes out one below: 818
      {0, 70000, 0x7FFF0000},     // a zero term keeps the other, cut
      {70000, 0, 0x00007FFF},
      {0, 0, 0},
      {0x7FFF, 0x7FFF, 0x7FFF7FFF},
      {65536, 32768, 0x00010002},
      {0xFFFFFFFF, 1, 0x00007FFF},  // the smaller term scales to 0
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ":" << c.second);
    EXPECT_EQ(PackRatio15(c.first, c.second), c.packed);
  }
}

TEST(RatioPacking, GreatestCommonDivisor) {
  EXPECT_EQ(Gcd(0, 5), 0u);
  EXPECT_EQ(Gcd(5, 0), 0u);
  EXPECT_EQ(Gcd(12, 18), 6u);
  EXPECT_EQ(Gcd(17, 5), 1u);
  EXPECT_EQ(Gcd(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST(KitVersionText, IsTheKitsOwnText) { EXPECT_STREQ(GetVantorVersionString(), "Vantor Version DEBUG 1.0.10905.13001"); }

}  // namespace
