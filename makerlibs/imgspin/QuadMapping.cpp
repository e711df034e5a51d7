// The bilinear mapping of the rotation library. Along one destination line the source position
// moves by a constant step (the quadrilateral's edges are straight), in 16.16 fixed point.
//
// A line whose step goes rightward by at least half a pixel (a page turned by less than 60
// degrees) is made in two passes through a line buffer: first the source is sampled between two
// of its lines at every column the destination line crosses (the height where the line crosses
// that column), then the destination pixels between two neighbours of that buffer. Both passes
// walk runs in which the lines (or the neighbours) stay the same, so their inner loops read
// contiguous bytes with weights that change linearly and vectorise. Pixels near the source's
// border, and other lines, take the per-pixel path with its own checks.
#include "QuadMapping.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace km::imgspin {

namespace {

constexpr int64_t kOne = 1 << 16;

double Length(const Corner& a, const Corner& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The value at a 16.16 position whose four neighbours (x0, x0 + 1) x (y0, y0 + 1) lie inside.
template <int Ch>
inline void Interior(const uint8_t* s, ptrdiff_t stride, int64_t sx, int64_t sy, uint8_t* out) {
  const int32_t x0 = static_cast<int32_t>(sx >> 16);
  const int32_t y0 = static_cast<int32_t>(sy >> 16);
  const uint32_t fx = static_cast<uint32_t>(sx >> 8) & 0xFF;
  const uint32_t fy = static_cast<uint32_t>(sy >> 8) & 0xFF;
  const uint8_t* p = s + static_cast<ptrdiff_t>(y0) * stride + static_cast<ptrdiff_t>(x0) * Ch;
  const uint8_t* q = p + stride;
  for (int c = 0; c < Ch; ++c) {
    const uint32_t top = p[c] * (256 - fx) + p[c + Ch] * fx;
    const uint32_t bottom = q[c] * (256 - fx) + q[c + Ch] * fx;
    out[c] = static_cast<uint8_t>((top * (256 - fy) + bottom * fy + 32768) >> 16);
  }
}

// The same near the source's border: neighbours outside are replaced by the nearest inside;
// false when the position lies outside the source altogether.
template <int Ch>
inline bool Border(const Plane& src, int64_t sx, int64_t sy, uint8_t* out) {
  const int64_t maxX = static_cast<int64_t>(src.width - 1) * kOne;
  const int64_t maxY = static_cast<int64_t>(src.height - 1) * kOne;
  if (sx < -kOne / 2 || sy < -kOne / 2 || sx > maxX + kOne / 2 || sy > maxY + kOne / 2) return false;
  sx = std::clamp<int64_t>(sx, 0, maxX);
  sy = std::clamp<int64_t>(sy, 0, maxY);
  const int32_t x0 = static_cast<int32_t>(sx >> 16), y0 = static_cast<int32_t>(sy >> 16);
  const int32_t x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
  const uint32_t fx = static_cast<uint32_t>(sx >> 8) & 0xFF;
  const uint32_t fy = static_cast<uint32_t>(sy >> 8) & 0xFF;
  const uint8_t* r0 = src.pixels + static_cast<ptrdiff_t>(y0) * src.lineBytes;
  const uint8_t* r1 = src.pixels + static_cast<ptrdiff_t>(y1) * src.lineBytes;
  for (int c = 0; c < Ch; ++c) {
    const uint32_t top = r0[x0 * Ch + c] * (256 - fx) + r0[x1 * Ch + c] * fx;
    const uint32_t bottom = r1[x0 * Ch + c] * (256 - fx) + r1[x1 * Ch + c] * fx;
    out[c] = static_cast<uint8_t>((top * (256 - fy) + bottom * fy + 32768) >> 16);
  }
  return true;
}

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }  // b > 0

// The indices i of [0, n) for which lo <= base + i * step <= hi, as [first, last]; empty when
// first > last.
void LinearRange(int64_t base, int64_t step, int64_t lo, int64_t hi, int64_t n, int64_t& first, int64_t& last) {
  first = 0;
  last = n - 1;
  if (step > 0) {
    first = std::max(first, CeilDiv(lo - base, step));
    last = std::min(last, FloorDiv(hi - base, step));
  } else if (step < 0) {
    first = std::max(first, CeilDiv(base - hi, -step));
    last = std::min(last, FloorDiv(base - lo, -step));
  } else if (base < lo || base > hi) {
    last = -1;
  }
}

// Calls run(first, last, q, r) for the runs of i in [0, n) over which q = (base + i * step) >> 16
// stays the same; r is base + first * step - (q << 16), in [0, 65536).
template <class Run>
void ForRuns(int64_t base, int64_t step, int64_t n, Run&& run) {
  const double inv = step != 0 ? 1.0 / static_cast<double>(step < 0 ? -step : step) : 0.0;
  for (int64_t i = 0; i < n;) {
    const int64_t f = base + i * step;
    const int64_t q = f >> 16;
    int64_t e = n - 1;
    if (step != 0) {
      // Where the value leaves [q << 16, (q + 1) << 16): a guess, then corrected exactly.
      const int64_t room = step > 0 ? ((q + 1) << 16) - 1 - f : f - (q << 16);
      e = std::min(n - 1, i + static_cast<int64_t>(static_cast<double>(room) * inv));
      while (e + 1 < n && ((base + (e + 1) * step) >> 16) == q) ++e;
      while (e > i && ((base + e * step) >> 16) != q) --e;
    }
    run(i, e, q, f - (q << 16));
    i = e + 1;
  }
}

// Samples the source between lines q and q + 1 at columns [x, x + n): weight (r + i * step) >> 8.
// The blend of a and b by w of 256 in 16-bit lanes (255 x 256 + 128 fits).
inline uint8_t Blend(uint16_t a, uint16_t b, uint16_t w) {
  return static_cast<uint8_t>(static_cast<uint16_t>(a * static_cast<uint16_t>(256 - w) + b * w + 128) >> 8);
}

template <int Ch>
inline void BetweenLines(const uint8_t* __restrict line0, ptrdiff_t stride, int32_t r, int32_t step, int32_t n,
                         uint8_t* __restrict out) {
  const uint8_t* __restrict line1 = line0 + stride;
  // Over a run the position stays inside one 16.16 unit, so it is carried in 16 bits.
  uint16_t f = static_cast<uint16_t>(r);
  const uint16_t df = static_cast<uint16_t>(step);
  for (int32_t i = 0; i < n; ++i, f = static_cast<uint16_t>(f + df)) {
    const uint16_t w = static_cast<uint16_t>(f >> 8);
    for (int c = 0; c < Ch; ++c) out[i * Ch + c] = Blend(line0[i * Ch + c], line1[i * Ch + c], w);
  }
}

// The destination pixels between neighbours t[i] and t[i + 1] of the line buffer.
template <int Ch>
inline void BetweenNeighbours(const uint8_t* __restrict t, int32_t r, int32_t step, int32_t n, uint8_t* __restrict out) {
  uint16_t f = static_cast<uint16_t>(r);
  const uint16_t df = static_cast<uint16_t>(step);
  for (int32_t i = 0; i < n; ++i, f = static_cast<uint16_t>(f + df)) {
    const uint16_t w = static_cast<uint16_t>(f >> 8);
    for (int c = 0; c < Ch; ++c) out[i * Ch + c] = Blend(t[i * Ch + c], t[i * Ch + Ch + c], w);
  }
}

template <int Ch>
void MapLines(const Plane& src, Plane& dst, const Quad& q, int32_t rectWidth, int32_t rectHeight, int32_t outWidth,
              int32_t outHeight) {
  const ptrdiff_t stride = src.lineBytes;
  const uint32_t innerX = static_cast<uint32_t>(src.width - 1);
  const uint32_t innerY = static_cast<uint32_t>(src.height - 1);
  std::vector<uint8_t> buffer(static_cast<size_t>(src.width + 2) * Ch);
  for (int32_t v = 0; v < outHeight; ++v) {
    const double t = (v + 0.5) / rectHeight;
    // The line's ends on the left and right edges; its pixel centres between them.
    const double ax = q.leftTop.x + (q.leftBottom.x - q.leftTop.x) * t;
    const double ay = q.leftTop.y + (q.leftBottom.y - q.leftTop.y) * t;
    const double bx = q.rightTop.x + (q.rightBottom.x - q.rightTop.x) * t;
    const double by = q.rightTop.y + (q.rightBottom.y - q.rightTop.y) * t;
    const double stepX = (bx - ax) / rectWidth, stepY = (by - ay) / rectWidth;
    const double px = ax + stepX * 0.5 - 0.5, py = ay + stepY * 0.5 - 0.5;
    const int64_t sx0 = std::llround(px * kOne), sy0 = std::llround(py * kOne);
    const int64_t dx = std::llround(stepX * kOne), dy = std::llround(stepY * kOne);
    uint8_t* out = dst.pixels + static_cast<ptrdiff_t>(v) * dst.lineBytes;
    // The pixels of the two passes: [u0, u1].
    int64_t u0 = 0, u1 = -1;
    int64_t xa = 0, xb = -1, y0 = 0, dyx = 0;
    if (dx >= kOne / 2 && src.width >= 2 && src.height >= 2) {
      // Neighbours ix and ix + 1 inside the source's columns.
      LinearRange(sx0, dx, 0, (static_cast<int64_t>(src.width - 1) << 16) - 1, outWidth, u0, u1);
      // The height at each column the line crosses, within the source's lines.
      const double slope = stepY / stepX;
      y0 = std::llround((py - px * slope) * kOne);
      dyx = std::llround(slope * kOne);
      int64_t c0 = 0, c1 = -1;
      LinearRange(y0, dyx, 0, (static_cast<int64_t>(src.height - 1) << 16) - 1, src.width, c0, c1);
      if (u0 <= u1 && c0 < c1) {
        u0 = std::max(u0, CeilDiv((c0 << 16) - sx0, dx));
        u1 = std::min(u1, FloorDiv((c1 << 16) - 1 - sx0, dx));
      } else {
        u1 = -1;
      }
      if (u0 <= u1) {
        xa = (sx0 + u0 * dx) >> 16;
        xb = ((sx0 + u1 * dx) >> 16) + 1;
      }
    }
    if (u0 <= u1) {
      // First pass: the buffer's columns [xa, xb].
      uint8_t* line = buffer.data();
      ForRuns(y0 + xa * dyx, dyx, xb - xa + 1, [&](int64_t i, int64_t e, int64_t row, int64_t r) {
        const uint8_t* from = src.pixels + static_cast<ptrdiff_t>(row) * stride + static_cast<ptrdiff_t>(xa + i) * Ch;
        BetweenLines<Ch>(from, stride, static_cast<int32_t>(r), static_cast<int32_t>(dyx), static_cast<int32_t>(e - i + 1),
                         line + i * Ch);
      });
      // Second pass: pixel u between buffer columns ix and ix + 1, ix - u constant over a run.
      ForRuns(sx0 + u0 * dx - (u0 << 16), dx - kOne, u1 - u0 + 1, [&](int64_t i, int64_t e, int64_t k, int64_t r) {
        const int64_t u = u0 + i;
        BetweenNeighbours<Ch>(line + (u + k - xa) * Ch, static_cast<int32_t>(r), static_cast<int32_t>(dx - kOne),
                              static_cast<int32_t>(e - i + 1), out + u * Ch);
      });
    }
    // The rest, pixel by pixel.
    for (int32_t u = 0; u < outWidth; ++u) {
      if (u >= u0 && u <= u1) {
        u = static_cast<int32_t>(u1);
        continue;
      }
      const int64_t sx = sx0 + u * dx, sy = sy0 + u * dy;
      if (sx >= 0 && sy >= 0 && static_cast<uint64_t>(sx >> 16) < innerX && static_cast<uint64_t>(sy >> 16) < innerY) {
        Interior<Ch>(src.pixels, stride, sx, sy, out + static_cast<ptrdiff_t>(u) * Ch);
      } else {
        Border<Ch>(src, sx, sy, out + static_cast<ptrdiff_t>(u) * Ch);
      }
    }
  }
}

}  // namespace

void PaperSizeOf(const Quad& quad, int32_t* pcx, int32_t* pcy) {
  const double w = (Length(quad.leftTop, quad.rightTop) + Length(quad.leftBottom, quad.rightBottom)) / 2;
  const double h = (Length(quad.leftTop, quad.leftBottom) + Length(quad.rightTop, quad.rightBottom)) / 2;
  *pcx = static_cast<int32_t>(std::lround(std::min(w, 1e9)));
  *pcy = static_cast<int32_t>(std::lround(std::min(h, 1e9)));
}

bool MapQuad(const Plane& src, Plane& dst, int32_t bitsPerPixel, const Quad& quad, int32_t rectWidth,
             int32_t rectHeight, int32_t outWidth, int32_t outHeight) {
  const int32_t ch = bitsPerPixel / 8;
  if ((bitsPerPixel != 8 && bitsPerPixel != 24) || !src.pixels || !dst.pixels) return false;
  if (src.width < 1 || src.height < 1 || rectWidth < 1 || rectHeight < 1) return false;
  if (outWidth < 0 || outHeight < 0 || outWidth > dst.width || outHeight > dst.height) return false;
  if (static_cast<int64_t>(src.width) * ch > src.lineBytes || static_cast<int64_t>(dst.width) * ch > dst.lineBytes)
    return false;
  // Only the rectangle's part of the output area is written.
  const int32_t w = std::min(outWidth, rectWidth), h = std::min(outHeight, rectHeight);
  if (ch == 1) {
    MapLines<1>(src, dst, quad, rectWidth, rectHeight, w, h);
  } else {
    MapLines<3>(src, dst, quad, rectWidth, rectHeight, w, h);
  }
  return true;
}

}  // namespace km::imgspin
