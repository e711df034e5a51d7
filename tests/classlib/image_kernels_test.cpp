// The kernels behind the bi-level turns and mirrors: their best code (the vector code on a
// processor that has it) writes exactly the bytes of their portable code, over random pages whose
// sizes lie on both sides of the kernels' block and tile edges, with strides wider than the lines
// and lines walked upwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "classlib/ImageKernels.h"

namespace {

using km::image::KernelCode;

struct KernelPageSize {
  int64_t width, height;
};

// Around 8-pixel bytes, 64 x 64 bit tiles, 64-byte vectors and 128 bytes taken from both ends.
constexpr KernelPageSize kKernelPageSizes[] = {
    {1, 1},     {7, 3},     {8, 8},      {9, 63},     {63, 64},    {64, 64},   {65, 65},
    {127, 129}, {128, 128}, {200, 70},   {511, 65},   {512, 1},    {513, 130}, {1023, 64},
    {1024, 7},  {1025, 191}, {1031, 257}, {2480, 66}, {66, 2480}, {255, 9},   {256, 9},
    {257, 9},
};

std::vector<BYTE> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<BYTE> bytes(n);
  for (BYTE& b : bytes) b = static_cast<BYTE>(random());
  return bytes;
}

std::string KernelCase(const KernelPageSize& size, int64_t extra) {
  return std::to_string(size.width) + " x " + std::to_string(size.height) + ", stride + " +
         std::to_string(extra);
}

TEST(ImageKernels, QuarterTurnsMatchThePortableCode) {
  if (!km::image::HasVectorKernels()) GTEST_SKIP() << "no vector code on this processor";
  uint32_t seed = 1;
  for (const KernelPageSize& size : kKernelPageSizes) {
    for (int64_t extra : {0, 3, 64}) {
      for (bool clockwise : {true, false}) {
        SCOPED_TRACE(KernelCase(size, extra) + (clockwise ? ", clockwise" : ", anticlockwise"));
        const int64_t fromStride = (size.width + 7) / 8 + extra;
        const int64_t toStride = (size.height + 7) / 8 + extra;
        const std::vector<BYTE> from = RandomBytes(fromStride * size.height, seed++);
        // Bytes the turn leaves alone keep what they held.
        std::vector<BYTE> best = RandomBytes(toStride * size.width, seed++), portable = best;
        km::image::TurnBitsQuarter(best.data(), toStride, from.data(), fromStride, size.width,
                                   size.height, clockwise);
        km::image::TurnBitsQuarter(portable.data(), toStride, from.data(), fromStride, size.width,
                                   size.height, clockwise, KernelCode::kPortable);
        ASSERT_EQ(best, portable);
      }
    }
  }
}

TEST(ImageKernels, MirrorsMatchThePortableCode) {
  if (!km::image::HasVectorKernels()) GTEST_SKIP() << "no vector code on this processor";
  uint32_t seed = 100;
  for (const KernelPageSize& size : kKernelPageSizes) {
    for (int64_t extra : {0, 5}) {
      SCOPED_TRACE(KernelCase(size, extra));
      const int64_t stride = (size.width + 7) / 8 + extra;
      const std::vector<BYTE> page = RandomBytes(stride * size.height, seed++);
      // In place.
      std::vector<BYTE> best = page, portable = page;
      km::image::MirrorBitLines(best.data(), stride, best.data(), stride, size.height, size.width);
      km::image::MirrorBitLines(portable.data(), stride, portable.data(), stride, size.height,
                                size.width, KernelCode::kPortable);
      ASSERT_EQ(best, portable);
      // Into another page, the source lines walked from the last up (a half turn).
      const BYTE* last = page.data() + (size.height - 1) * stride;
      std::vector<BYTE> bestInto = RandomBytes(page.size(), seed++), portableInto = bestInto;
      km::image::MirrorBitLines(bestInto.data(), stride, last, -stride, size.height, size.width);
      km::image::MirrorBitLines(portableInto.data(), stride, last, -stride, size.height,
                                size.width, KernelCode::kPortable);
      ASSERT_EQ(bestInto, portableInto);
    }
  }
}

// The mirrors by nibble lookups, which the processors without AVX-512 take (16 bytes at a time
// by SSSE3 in GCC builds, 32 by AVX2), on this one too.
TEST(ImageKernels, NibbleLookupMirrorsMatchThePortableCode) {
  uint32_t seed = 300;
  for (const KernelCode code : {KernelCode::kSsse3, KernelCode::kAvx2}) {
    for (const KernelPageSize& size : kKernelPageSizes) {
      SCOPED_TRACE(KernelCase(size, 5) + (code == KernelCode::kSsse3 ? ", SSSE3" : ", AVX2"));
      const int64_t stride = (size.width + 7) / 8 + 5;
      const std::vector<BYTE> page = RandomBytes(stride * size.height, seed++);
      std::vector<BYTE> shuffled = page, portable = page;
      km::image::MirrorBitLines(shuffled.data(), stride, shuffled.data(), stride, size.height,
                                size.width, code);
      km::image::MirrorBitLines(portable.data(), stride, portable.data(), stride, size.height,
                                size.width, KernelCode::kPortable);
      ASSERT_EQ(shuffled, portable);
      const BYTE* last = page.data() + (size.height - 1) * stride;
      std::vector<BYTE> shuffledInto(page.size(), 0x5A), portableInto = shuffledInto;
      km::image::MirrorBitLines(shuffledInto.data(), stride, last, -stride, size.height, size.width,
                                code);
      km::image::MirrorBitLines(portableInto.data(), stride, last, -stride, size.height,
                                size.width, KernelCode::kPortable);
      ASSERT_EQ(shuffledInto, portableInto);
    }
  }
}

}  // namespace
