// Plane-order colour lines into pixel order, 8- and 16-bit samples, with padding after each plane
// line.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "classlib/PlaneLines.h"

namespace {

TEST(PlaneLinesToPixelsCase, EightAndSixteenBitSamplesWithPaddedPlanes) {
  for (LONG bytes : {1, 2}) {
    // The line distance sync is in bytes: 40 samples make 80 bytes at 16 bits, of which 74 hold
    // samples.
    const LONG width = 37, sync = 40 * bytes, lines = 3;  // 3 samples of padding per plane line
    std::vector<BYTE> src(static_cast<size_t>(3 * sync * lines));
    std::vector<BYTE> expected;
    for (LONG y = 0; y < lines; ++y)
      for (LONG c = 0; c < 3; ++c)
        for (LONG x = 0; x < width; ++x) {
          // The plane number c enters each value, so swapped planes show up as wrong samples;
          // 8-bit values wrap at 256.
          const uint16_t v = static_cast<uint16_t>(bytes == 1 ? (y * 50 + c * 7 + x) & 0xFF : 1000 * c + 10 * y + x);
          // Plane c of line y starts at (3 * y + c) * sync. Copying one byte of v takes its low
          // byte on a little-endian machine.
          std::memcpy(src.data() + (3 * y + c) * sync + x * bytes, &v, static_cast<size_t>(bytes));
        }
    for (LONG y = 0; y < lines; ++y)
      for (LONG x = 0; x < width; ++x)
        for (LONG c = 0; c < 3; ++c)
          expected.insert(expected.end(), src.data() + (3 * y + c) * sync + x * bytes,
                          src.data() + (3 * y + c) * sync + (x + 1) * bytes);
    // One extra byte after the pixels acts as a guard against overrun.
    std::vector<BYTE> dst(expected.size() + 1, 0xEE);
    PlaneLinesToPixels(dst.data(), src.data(), width, sync, lines, bytes);
    EXPECT_EQ(std::vector<BYTE>(dst.begin(), dst.end() - 1), expected) << bytes;
    EXPECT_EQ(dst.back(), 0xEE) << "written beyond the lines";
  }
}

}  // namespace
