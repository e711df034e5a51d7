// Deskew: the skew of a page measured from the lower edges of its print, and the page turned
// straight.
//
// The measure looks at the page at about 100 dots per inch: every dark sample with a light one
// below it is a point of a lower edge (the foot of a line of print, the bottom of a bar). Projected
// across the page at the right angle, the points of one line fall into one row, so the sum of the
// squared counts per row peaks there; the angle is sought in quarter degrees and then in
// hundredths.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "IPSteps.h"

namespace km::ipcom {

namespace {

struct EdgePoint {
  float x, y;
};

std::vector<EdgePoint> LowerEdges(const CIPPage& page, int32_t step) {
  std::vector<EdgePoint> points;
  std::vector<uint8_t> above(static_cast<size_t>(page.width)), below(static_cast<size_t>(page.width));
  if (page.length <= step) return points;
  RowDark(page, 0, 128, above.data());
  for (int32_t y = step; y < page.length; y += step) {
    RowDark(page, y, 128, below.data());
    for (int32_t x = 0; x < page.width; x += step)
      if (above[static_cast<size_t>(x)] && !below[static_cast<size_t>(x)])
        points.push_back({static_cast<float>(x / step), static_cast<float>(y / step - 1)});
    above.swap(below);
  }
  // Enough points for the measure; more only cost time.
  constexpr size_t kMaxPoints = 200000;
  if (points.size() > kMaxPoints) {
    const size_t keep = points.size() / kMaxPoints + 1;
    size_t n = 0;
    for (size_t i = 0; i < points.size(); i += keep) points[n++] = points[i];
    points.resize(n);
  }
  return points;
}

// The sum of squared row counts of the points projected at the angle (radians).
double Alignment(const std::vector<EdgePoint>& points, double angle, float width, float height,
                 std::vector<int32_t>& rows) {
  const float s = static_cast<float>(std::sin(angle)), c = static_cast<float>(std::cos(angle));
  const float offset = width * std::abs(s) + 1.0f;
  rows.assign(static_cast<size_t>(height + 2 * offset + 2), 0);
  for (const EdgePoint& p : points) {
    const int32_t row = static_cast<int32_t>(p.y * c - p.x * s + offset);
    if (row >= 0 && static_cast<size_t>(row) < rows.size()) ++rows[static_cast<size_t>(row)];
  }
  double sum = 0;
  for (int32_t n : rows) sum += static_cast<double>(n) * n;
  return sum;
}

}  // namespace

int32_t MeasureSkew(const CIPPage& page, int32_t maxTenths) {
  const int32_t step = std::max(1, page.Dpi() / 100);
  const std::vector<EdgePoint> points = LowerEdges(page, step);
  if (points.size() < 16) return 0;
  const float width = static_cast<float>(page.width / step + 1), height = static_cast<float>(page.length / step + 1);
  std::vector<int32_t> rows;
  auto best = [&](int32_t from, int32_t to, int32_t stride) {  // hundredths of a degree
    int32_t bestAt = 0;
    double bestScore = -1;
    for (int32_t h = from; h <= to; h += stride) {
      const double score = Alignment(points, h * std::numbers::pi / 18000.0, width, height, rows);
      if (score > bestScore || (score == bestScore && std::abs(h) < std::abs(bestAt))) {
        bestScore = score;
        bestAt = h;
      }
    }
    return bestAt;
  };
  const int32_t limit = maxTenths * 10;
  const int32_t coarse = best(-limit, limit, 25);
  return best(std::max(-limit, coarse - 25), std::min(limit, coarse + 25), 1);
}

CIPPage TurnPage(const CIPPage& page, int32_t hundredths, COLORREF fill) {
  CIPPage out = page.Blank(page.width, page.length);
  const double a = hundredths * std::numbers::pi / 18000.0;
  // Fixed point, 16 fraction bits: the source position of each target pixel, row by row.
  const auto fix = [](double v) { return static_cast<int64_t>(std::llround(v * 65536.0)); };
  const int64_t cosA = fix(std::cos(a)), sinA = fix(std::sin(a));
  const double cx = page.width / 2.0, cy = page.length / 2.0;
  const uint8_t r = fill & 0xFF, g = (fill >> 8) & 0xFF, b = (fill >> 16) & 0xFF;
  const uint8_t level = static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
  const int ch = page.spp;
  for (int32_t y = 0; y < out.length; ++y) {
    int64_t sx = fix(cx - cx * std::cos(a) - (y + 0.5 - cy) * std::sin(a) - 0.5 + 0.5 * std::cos(a));
    int64_t sy = fix(cy - cx * std::sin(a) + (y + 0.5 - cy) * std::cos(a) - 0.5 + 0.5 * std::sin(a));
    uint8_t* to = out.Row(y);
    for (int32_t x = 0; x < out.width; ++x, sx += cosA, sy += sinA) {
      const int64_t px = (sx + 0x8000) >> 16, py = (sy + 0x8000) >> 16;
      const bool inside = px >= 0 && py >= 0 && px < page.width && py < page.length;
      if (page.bps == 1) {
        const bool black = inside ? (page.Row(static_cast<int32_t>(py))[px >> 3] >> (7 - (px & 7))) & 1 : level < 128;
        if (black) to[x >> 3] = static_cast<uint8_t>(to[x >> 3] | (0x80 >> (x & 7)));
      } else if (ch == 1) {
        to[x] = inside ? page.Row(static_cast<int32_t>(py))[px] : level;
      } else {
        const uint8_t* from = inside ? page.Row(static_cast<int32_t>(py)) + 3 * px : nullptr;
        to[3 * x] = from ? from[0] : r;
        to[3 * x + 1] = from ? from[1] : g;
        to[3 * x + 2] = from ? from[2] : b;
      }
    }
  }
  return out;
}

}  // namespace km::ipcom
