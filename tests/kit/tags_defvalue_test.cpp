// Definition table lookups: sections, number and text keys, free entries and defaults.
#include <gtest/gtest.h>

#include "kit/tags/SDKDefValueC.h"

namespace {

constexpr const char* kLetter = "Letter";
constexpr const char* kA4 = "A4";

constexpr SDKDefValueEntry kTable[] = {
    SDKDefNumber(1000, 77),  // before any marker: section -1
    SDKDefSection(150),
    SDKDefNumber(1000, 1),
    SDKDefFree(),
    SDKDefText(3000, kLetter),
    SDKDefNumber(1000, 2),  // a later duplicate in the same section does not count
    SDKDefNumber(0x7FFFFFFF, 5),
    SDKDefSection(151),
    SDKDefNumber(1000, 3),
    SDKDefText(3000, kA4),
    SDKDefEnd(),
    SDKDefNumber(4000, 9),  // after the end: never read
};

TEST(DefValueTest, NumberKeysBySection) {
  struct Case {
    int32_t section, key, def, want;
  } cases[] = {
      {150, 1000, -9, 1},  {151, 1000, -9, 3},   {-1, 1000, -9, 77},  {152, 1000, -9, -9},
      {150, 3000, -9, -9},  // the text entry 3000 is not the number 3000
      {150, -2, -9, -9},    {150, 0, -9, -9},    {150, -1, -9, -9},   {151, 4000, -9, -9},
      {150, 0x7FFFFFFF, -9, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SDKDefValueC(kTable, c.section).GetLong(c.key, c.def), c.want) << c.section << " " << c.key;
  }
}

TEST(DefValueTest, TextKeysBySection) {
  EXPECT_EQ(SDKDefValueC(kTable, 150).GetAscii(3000, nullptr), kLetter);
  EXPECT_EQ(SDKDefValueC(kTable, 151).GetAscii(3000, nullptr), kA4);
  const char* def = "default";
  EXPECT_EQ(SDKDefValueC(kTable, 152).GetAscii(3000, def), def);
  EXPECT_EQ(SDKDefValueC(kTable, 150).GetAscii(1000, nullptr), nullptr);
  // Text keys whose marked form is a section marker or a free entry never match one.
  EXPECT_EQ(SDKDefValueC(kTable, 150).GetAscii(0x7FFFFFFF, def), def);
  EXPECT_EQ(SDKDefValueC(kTable, 150).GetAscii(0x7FFFFFFE, def), def);
}

TEST(DefValueTest, MissingTableGivesDefaults) {
  SDKDefValueC reader(nullptr, 150);
  EXPECT_EQ(reader.GetLong(1000, 4), 4);
  EXPECT_EQ(reader.GetAscii(3000, nullptr), nullptr);
}

}  // namespace
