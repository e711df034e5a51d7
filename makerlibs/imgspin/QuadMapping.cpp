// The bilinear mapping of the rotation library. Along one destination line the source position
// moves by a constant step (the quadrilateral's edges are straight), in 16.16 fixed point.
//
// A line whose step goes rightward by at least half a pixel (a page turned by less than 60
// degrees) is made in two passes through a line buffer: first the source is sampled between two
// of its lines at every column the destination line crosses (the height where the line crosses
// that column), then the destination pixels between two neighbours of that buffer. Pixels near
// the source's border, and other lines, take the per-pixel path with its own checks.
//
// The weights of both passes are the low 16 bits of the position, carried modulo 2^16 along the
// line; every byte of a pixel takes its pixel's weight from a per-line table of multiples of the
// step, so the inner loops work on bytes alike for grey and colour and vectorise. The first pass
// goes in blocks of a fixed number of columns in which the height crosses at most one source
// line (a small skew crosses one every dozen columns or more): each byte picks its pair of lines
// by whether its position has wrapped, with no branch. Steeper lines walk the runs in which the
// two lines stay the same. The second pass walks the runs in which the two neighbours stay the
// same (hundreds of pixels for a small skew).
#include "QuadMapping.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace km::imgspin {

namespace {

constexpr int64_t kOne = 1 << 16;
// How many source lines ahead the first pass asks for the memory it will read.
constexpr int64_t kPrefetchLines = 5;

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

// The blend of a and b by w of 256, a * (256 - w) + b * w rounded, as 256 * a + (b - a) * w in
// 16-bit lanes: the sum wraps on the way but its value fits (255 x 256 + 128), so it comes out
// exact.
inline uint8_t Blend(uint16_t a, uint16_t b, uint16_t w) {
  return static_cast<uint8_t>(
      static_cast<uint16_t>(static_cast<uint16_t>(a << 8) + static_cast<uint16_t>(b - a) * w + 128) >> 8);
}

// The weight of byte j of a run whose first pixel's position is r: (r + (j / Ch) * step) modulo
// 2^16, its high byte; steps[j] holds (j / Ch) * step modulo 2^16.
inline uint16_t WeightAt(uint16_t r, const uint16_t* steps, int32_t j) {
  return static_cast<uint16_t>(static_cast<uint16_t>(r + steps[j]) >> 8);
}

// Samples the source between lines q and q + 1 over bytes [0, n): line0 is line q at the run's
// first column.
inline void BetweenLines(const uint8_t* __restrict line0, ptrdiff_t stride, uint16_t r,
                         const uint16_t* __restrict steps, int32_t n, uint8_t* __restrict out) {
  const uint8_t* __restrict line1 = line0 + stride;
  for (int32_t j = 0; j < n; ++j) out[j] = Blend(line0[j], line1[j], WeightAt(r, steps, j));
}

// A block of N bytes over which the height crosses at most one source line: p0, p1, p2 are three
// lines in a row at the block's first column, a byte takes p0 and p1 or, with sel, p1 and p2.
// Going down the source the block starts on p0 and p1 and a byte whose position has wrapped is
// past the crossing; going up it starts on p1 and p2 and a wrapped byte is before the crossing.
template <int N, bool Down>
inline void BetweenLinesBlock(const uint8_t* __restrict p0, const uint8_t* __restrict p1, const uint8_t* __restrict p2,
                              uint16_t r, const uint16_t* __restrict steps, uint8_t* __restrict out) {
  for (int32_t j = 0; j < N; ++j) {
    const uint16_t f = static_cast<uint16_t>(r + steps[j]);
    // All ones for p1 and p2, else zero.
    const uint8_t sel = static_cast<uint8_t>(-static_cast<int>(Down ? f < r : f <= r));
    const uint8_t top = static_cast<uint8_t>((p0[j] & ~sel) | (p1[j] & sel));
    const uint8_t bottom = static_cast<uint8_t>((p1[j] & ~sel) | (p2[j] & sel));
    out[j] = Blend(top, bottom, static_cast<uint16_t>(f >> 8));
  }
}

// The destination bytes [0, n) between neighbours t[j] and t[j + Ch] of the line buffer.
template <int Ch>
inline void BetweenNeighbours(const uint8_t* __restrict t, uint16_t r, const uint16_t* __restrict steps, int32_t n,
                              uint8_t* __restrict out) {
  for (int32_t j = 0; j < n; ++j) out[j] = Blend(t[j], t[j + Ch], WeightAt(r, steps, j));
}

// (j / Ch) * step modulo 2^16 for the bytes [0, n) of a line, kept while the step stays (as it
// does over every line of a parallelogram).
template <int Ch>
class StepTable {
 public:
  explicit StepTable(size_t pixels) : m_steps(pixels * Ch) {}
  const uint16_t* For(int64_t step, size_t pixels) {
    const uint16_t s = static_cast<uint16_t>(step);
    if (s != m_step || pixels > m_pixels) {
      uint16_t v = 0;
      for (size_t i = 0; i < pixels; ++i, v = static_cast<uint16_t>(v + s))
        for (int c = 0; c < Ch; ++c) m_steps[i * Ch + static_cast<size_t>(c)] = v;
      m_step = s;
      m_pixels = pixels;
    }
    return m_steps.data();
  }

 private:
  std::vector<uint16_t> m_steps;
  uint16_t m_step = 0;
  size_t m_pixels = 0;
};

// The first pass over the buffer's columns [0, n) from source column xa: position base + i * step
// at column i. The blocks of W columns, each crossing at most one line, then the rest by runs
// (all of them by runs when W is 0).
template <int Ch, int W>
void FirstPassBlocks(const Plane& src, int64_t xa, int64_t base, int64_t step, int64_t n,
                     const uint16_t* steps, uint8_t* line) {
  const ptrdiff_t stride = src.lineBytes;
  const int64_t lastRow = src.height - 1;
  const bool down = step >= 0;
  int64_t i = 0;
  for (; W > 0 && i + W <= n; i += W) {
    const int64_t f = base + i * step;
    const int64_t q = f >> 16;
    const int64_t qLast = (f + (W - 1) * step) >> 16;
    const uint8_t* at = src.pixels + static_cast<ptrdiff_t>(q) * stride + static_cast<ptrdiff_t>(xa + i) * Ch;
    // The line a few destination lines on will first need here (the source's lines are walked
    // diagonally, which the hardware does not foresee), short of the source's last.
    const uint8_t* ahead = at + std::min<int64_t>(kPrefetchLines, lastRow - q) * stride;
    __builtin_prefetch(ahead);
    if constexpr (W * Ch > 32) __builtin_prefetch(ahead + W * Ch - 1);
    const uint16_t r = static_cast<uint16_t>(f);
    // Without a crossing the line beyond the block's pair is never taken: it stays inside the
    // source as one of the pair.
    const ptrdiff_t beyond = qLast == q ? 0 : stride;
    if (down) {
      BetweenLinesBlock<W * Ch, true>(at, at + stride, at + stride + beyond, r, steps, line + i * Ch);
    } else {
      BetweenLinesBlock<W * Ch, false>(at - beyond, at, at + stride, r, steps, line + i * Ch);
    }
  }
  ForRuns(base + i * step, step, n - i, [&](int64_t b, int64_t e, int64_t row, int64_t r) {
    const uint8_t* from = src.pixels + static_cast<ptrdiff_t>(row) * stride + static_cast<ptrdiff_t>(xa + i + b) * Ch;
    BetweenLines(from, stride, static_cast<uint16_t>(r), steps, static_cast<int32_t>((e - b + 1) * Ch),
                 line + (i + b) * Ch);
  });
}

template <int Ch>
void MapLines(const Plane& src, Plane& dst, const Quad& q, int32_t rectWidth, int32_t rectHeight, int32_t outWidth,
              int32_t outHeight) {
  const ptrdiff_t stride = src.lineBytes;
  const uint32_t innerX = static_cast<uint32_t>(src.width - 1);
  const uint32_t innerY = static_cast<uint32_t>(src.height - 1);
  std::vector<uint8_t> buffer(static_cast<size_t>(src.width + 2) * Ch);
  // Per line: the multiples of the first pass's step and of the second pass's, byte by byte.
  StepTable<Ch> rowSteps(static_cast<size_t>(src.width + 2));
  StepTable<Ch> colSteps(static_cast<size_t>(std::max(outWidth, 1)));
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
      const int64_t columns = xb - xa + 1;
      const int64_t base = y0 + xa * dyx;
      const int64_t span = dyx < 0 ? -dyx : dyx;
      const uint16_t* steps = rowSteps.For(dyx, static_cast<size_t>(columns));
      if (15 * span < kOne) {
        FirstPassBlocks<Ch, 16>(src, xa, base, dyx, columns, steps, line);
      } else if (7 * span < kOne) {
        FirstPassBlocks<Ch, 8>(src, xa, base, dyx, columns, steps, line);
      } else {
        FirstPassBlocks<Ch, 0>(src, xa, base, dyx, columns, steps, line);
      }
      // Second pass: pixel u between buffer columns ix and ix + 1, ix - u constant over a run.
      const uint16_t* between = colSteps.For(dx - kOne, static_cast<size_t>(u1 - u0 + 1));
      ForRuns(sx0 + u0 * dx - (u0 << 16), dx - kOne, u1 - u0 + 1, [&](int64_t i, int64_t e, int64_t k, int64_t r) {
        const int64_t u = u0 + i;
        BetweenNeighbours<Ch>(line + (u + k - xa) * Ch, static_cast<uint16_t>(r), between,
                              static_cast<int32_t>((e - i + 1) * Ch), out + u * Ch);
      });
    }
    // The rest, pixel by pixel, within the pixels whose place is not outside the source (those
    // keep what they hold).
    int64_t xFirst = 0, xLast = -1, yFirst = 0, yLast = -1;
    LinearRange(sx0, dx, -kOne / 2, (static_cast<int64_t>(src.width - 1) << 16) + kOne / 2, outWidth, xFirst, xLast);
    LinearRange(sy0, dy, -kOne / 2, (static_cast<int64_t>(src.height - 1) << 16) + kOne / 2, outWidth, yFirst, yLast);
    const int32_t uFirst = static_cast<int32_t>(std::max(xFirst, yFirst));
    const int32_t uEnd = static_cast<int32_t>(std::min(xLast, yLast) + 1);
    for (int32_t u = uFirst; u < uEnd; ++u) {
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
