// CHistogram: counting samples of every depth, and the text dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "classlib/Histogram.h"
#include "classlib/ImageInfo.h"
#include "testsupport/TempRoot.h"

namespace {

// Fills small images with samples whose counts can be worked out by hand, runs Build and reads the
// counter table it returns. A second argument of 0 gives a table that fits the image's samples,
// while another value sets the table's depth in bits. The remaining tests drive the table directly
// and check its dump as text.
TEST(Histogram, CountsGreyBytes) {
  CImageInfo image(3, 2, 8, 1, PIXEL_ORDER);
  const BYTE values[2][3] = {{0, 0, 255}, {1, 1, 1}};
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 3; ++x) image.SetByte(x, y, values[y][x]);
  // Three pixels sit in a stride of 4, so column 3 is the padding byte.
  image.SetByte(3, 0, 7);  // padding is not counted
  CHistogram histogram;
  const DWORD* counts = histogram.Build(image, 0);
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(histogram.Entries(), 256u);
  EXPECT_EQ(histogram.TableBytes(), 1024u);
  EXPECT_EQ(counts[0], 2u);
  EXPECT_EQ(counts[1], 3u);
  EXPECT_EQ(counts[255], 1u);
  EXPECT_EQ(counts[7], 0u);
}

TEST(Histogram, TwelveBitTableOverSixteenBitSamples) {
  CImageInfo image(2, 1, 16, 1, PIXEL_ORDER);
  // A 12-bit table uses the low 12 bits, so 0xF123 and 0x0123 fall on the same counter; the 16-bit
  // table below keeps them apart.
  image.SetWord(0, 0, 0xF123);
  image.SetWord(1, 0, 0x0123);
  CHistogram histogram;
  const DWORD* counts = histogram.Build(image, 12);
  EXPECT_EQ(histogram.Entries(), 4096u);
  EXPECT_EQ(counts[0x123], 2u);
  EXPECT_EQ(histogram.Build(image, 16)[0xF123], 1u);
}

TEST(Histogram, CountsPackedTwelveBitSamples) {
  // Samples 0xABC, 0x123, 0xABC: pairs in three bytes, the first in the low 12 bits of the
  // little-endian word, the second in the high 12 bits of the word one byte on.
  CImageInfo image(3, 8, 1, 12, 1, PIXEL_ORDER);
  // Bytes 0 and 1 form 0x3ABC, whose low part is 0xABC. Bytes 1 and 2 form 0x123A, whose high part
  // is 0x123. The odd last sample takes a byte and a half.
  const BYTE packed[] = {0xBC, 0x3A, 0x12, 0xBC, 0x0A};
  std::memcpy(image.Buffer(), packed, sizeof packed);
  CHistogram histogram;
  const DWORD* counts = histogram.Build(image, 0);
  EXPECT_EQ(counts[0xABC], 2u);
  EXPECT_EQ(counts[0x123], 1u);
}

TEST(Histogram, CountsBiLevelPixels) {
  CImageInfo image(10, 2, 1, 1, PIXEL_ORDER);
  image.Buffer()[0] = 0xF0;  // 4 set in line 0
  image.Buffer()[1] = 0xFF;  // 2 set within the width, 6 beyond it
  image.SetBit(9, 1, true);
  CHistogram histogram(1);
  const DWORD* counts = histogram.Build(image, 0);
  EXPECT_EQ(histogram.Entries(), 2u);
  // 4 + 2 + 1 pixels are set, and the other 13 of the 20 are clear. Counting whole bytes would add
  // the 6 bits beyond the width.
  EXPECT_EQ(counts[1], 7u);
  EXPECT_EQ(counts[0], 13u);
}

TEST(Histogram, CountsEverySampleOfColour) {
  for (LONG order : {PIXEL_ORDER, PLANE_ORDER}) {
    CImageInfo image(2, 1, 8, 3, order);
    // This fills the padding with 9 as well: 8 bytes in pixel order and 12 in plane order, of
    // which just 2 * 3 are samples.
    std::memset(image.Buffer(), 9, image.BufferSize());
    CHistogram histogram;
    EXPECT_EQ(histogram.Build(image, 0)[9], 6u) << order;
  }
}

TEST(Histogram, TableHandling) {
  CHistogram histogram;
  EXPECT_EQ(histogram.GetCounts(), nullptr);
  // Depths of 0 and 17 bits are refused with a null table.
  EXPECT_EQ(histogram.Create(17), nullptr);
  EXPECT_EQ(histogram.Create(0), nullptr);
  ASSERT_NE(histogram.Create(4), nullptr);
  // Zero leaves the depth alone and returns the current one.
  EXPECT_EQ(histogram.SetBits(0), 4);
  histogram.GetCounts()[3] = 5;
  DWORD out[20] = {};
  // The target has 80 bytes and the table 16 * 4 = 64, so the copy must stop at the shorter
  // length.
  histogram.CopyTo(out, sizeof out);  // cut to the table
  EXPECT_EQ(out[3], 5u);
  // The counters go to zero but the table stays, so it can be indexed right after.
  histogram.Clear();
  EXPECT_EQ(histogram.GetCounts()[3], 0u);
}

class HistogramFile : public km::test::TempRootTest {};

TEST_F(HistogramFile, DumpWritesOneLinePerCounter) {
  std::filesystem::create_directories(m_root.Host("C:\\dumps"));
  // The old file is longer than the 512 bytes of the dump, so leftovers would show if it were not
  // cut.
  km::test::WriteHostFile(m_root.Host("C:\\dumps\\hist.txt"), std::string(5000, 'x'));
  CImageInfo image(3, 1, 8, 1, PIXEL_ORDER);
  // The other two pixels keep the 0 of a new image, so the dump begins with 2, 0, 1.
  image.SetByte(0, 0, 2);
  CHistogram histogram;
  histogram.Build(image, 0);
  ASSERT_TRUE(histogram.DumpToFile("C:\\dumps\\hist.txt"));
  const std::string text = km::test::ReadHostFile(m_root.Host("C:\\dumps\\hist.txt"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 256);
  EXPECT_EQ(text.substr(0, 6), "2\n0\n1\n");
  EXPECT_EQ(text.size(), 2u * 256);  // the old, longer content is gone
}

}  // namespace
