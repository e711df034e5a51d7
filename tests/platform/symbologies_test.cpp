// The printed codes' tables: every Code 39 character nine elements with three wide, every Code 128
// symbol eleven modules (the stop thirteen), every patch code two wide bars of four, and no two
// alike in any table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "platform/symbologies.h"

namespace {

namespace sym = km::symbology;

TEST(SymbologyTablesTest, EachEntryHasItsShapeAndNoTwoAreAlike) {
  std::set<std::string> seen;
  std::set<char> chars;
  for (const sym::Code39Char& e : sym::kCode39) {
    SCOPED_TRACE(std::string(1, e.c));
    ASSERT_EQ(std::strlen(e.elements), 9u);
    EXPECT_EQ(std::count(e.elements, e.elements + 9, 'w'), 3);
    EXPECT_EQ(std::count(e.elements, e.elements + 9, 'n'), 6);
    EXPECT_TRUE(seen.insert(e.elements).second);
    EXPECT_TRUE(chars.insert(e.c).second);
  }
  seen.clear();
  for (size_t v = 0; v < sym::kCode128.size(); ++v) {
    SCOPED_TRACE(v);
    const char* widths = sym::kCode128[v];
    const size_t n = std::strlen(widths);
    ASSERT_EQ(n, v == sym::kCode128Stop ? 7u : 6u);
    int modules = 0;
    for (size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(widths[i] >= '1' && widths[i] <= '4');
      modules += widths[i] - '0';
    }
    EXPECT_EQ(modules, v == sym::kCode128Stop ? 13 : 11);
    // Bars take an even number of modules, spaces an odd one, in every symbol but the stop.
    if (v != sym::kCode128Stop) {
      EXPECT_EQ((widths[0] + widths[2] + widths[4] - 3 * '0') % 2, 0);
    }
    EXPECT_TRUE(seen.insert(widths).second);
  }
  seen.clear();
  for (const sym::PatchCode& p : sym::kPatchCodes) {
    ASSERT_EQ(std::strlen(p.bars), 4u);
    EXPECT_EQ(std::count(p.bars, p.bars + 4, 'w'), 2);
    EXPECT_TRUE(seen.insert(p.bars).second);
    EXPECT_EQ(sym::PatchBars(p.code), p.bars);
  }
  EXPECT_EQ(sym::PatchBars('5'), nullptr);
  EXPECT_EQ(sym::Code39Elements('a'), nullptr);
}

}  // namespace
