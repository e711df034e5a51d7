// The scanner's edge emphasis: a 3 x 3 unsharp mask or blur by level.
#include "devsim/EdgeEmphasis.h"

#include <algorithm>
#include <vector>

namespace km::devsim {

namespace {

// Sums of three neighbours along a row, per channel, the border sample repeated.
void RowSums3(const uint8_t* row, int32_t width, int32_t channels, uint16_t* sums) {
  const int32_t stride = width * channels;
  if (width == 1) {
    for (int32_t i = 0; i < stride; ++i) sums[i] = static_cast<uint16_t>(3 * row[i]);
    return;
  }
  for (int32_t c = 0; c < channels; ++c) {
    sums[c] = static_cast<uint16_t>(2 * row[c] + row[c + channels]);
    const int32_t last = stride - channels + c;
    sums[last] = static_cast<uint16_t>(row[last - channels] + 2 * row[last]);
  }
  for (int32_t i = channels; i < stride - channels; ++i)
    sums[i] = static_cast<uint16_t>(row[i - channels] + row[i] + row[i + channels]);
}

}  // namespace

void ApplyEdgeEmphasis(Image& image, uint8_t level) {
  if (level == 0 || level == kEdgeLevelNeutral || image.Empty()) return;
  const int32_t clamped = std::min<int32_t>(level, 5);
  // Sharpening weight of (p - m), or softening weight of (m - p) in halves.
  const int32_t sharpen = clamped > kEdgeLevelNeutral ? clamped - kEdgeLevelNeutral : 0;
  const int32_t soften = clamped < kEdgeLevelNeutral ? kEdgeLevelNeutral - clamped : 0;
  const int32_t width = image.width, height = image.height, channels = image.channels;
  const size_t stride = image.Stride();

  // Row sums of the rows above, at and below the current one, from the unchanged page.
  std::vector<uint16_t> sums(3 * stride);
  uint16_t* above = sums.data();
  uint16_t* here = above + stride;
  uint16_t* below = here + stride;
  std::vector<uint8_t> original(image.Row(0), image.Row(0) + stride);
  std::vector<uint8_t> next(stride);
  RowSums3(original.data(), width, channels, here);
  std::copy(here, here + stride, above);
  for (int32_t y = 0; y < height; ++y) {
    if (y + 1 < height) {
      std::copy(image.Row(y + 1), image.Row(y + 1) + stride, next.begin());
      RowSums3(next.data(), width, channels, below);
    } else {
      std::copy(here, here + stride, below);
    }
    uint8_t* d = image.Row(y);
    const uint8_t* p = original.data();
    for (size_t i = 0; i < stride; ++i) {
      const int32_t sum = above[i] + here[i] + below[i];
      const int32_t v = p[i];
      // 9 * (p - m), rounded by the division below.
      const int32_t diff9 = 9 * v - sum;
      const int32_t out = sharpen ? v + (sharpen * diff9) / 9 : v - (soften * diff9) / 18;
      d[i] = static_cast<uint8_t>(std::clamp(out, 0, 255));
    }
    // Move down: the unchanged copy of the next row becomes the current one.
    original.swap(next);
    std::swap(above, here);
    std::swap(here, below);
  }
}

}  // namespace km::devsim
