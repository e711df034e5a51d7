// The 3x3 line kernels. Each runs its inner loop over the samples whose neighbours all lie
// inside the line, written so the compiler vectorises it; the few samples at the ends take their
// missing neighbours from themselves.
#include "RowKernels.h"

#include <algorithm>
#include <cstring>

namespace km::ruvip {

namespace {

// Calls f(x, left offset, right offset) for the ends with clamped neighbours and returns the
// body's range [step, n - step).
template <class F>
void ForEnds(int32_t n, int32_t step, F f) {
  // Capping the head at n keeps a line shorter than one step within its bounds. With n = 3 and
  // step = 3, the first loop takes all three samples with both offsets 0, and the second starts at
  // 3 and does nothing.
  const int32_t head = std::min(step, n);
  for (int32_t x = 0; x < head; ++x) f(x, 0, x + step < n ? step : 0);
  // Starting no earlier than head keeps samples from being handled twice when n is below 2 * step.
  for (int32_t x = std::max(head, n - step); x < n; ++x) f(x, x >= step ? step : 0, 0);
}

// With c = 100 and four neighbours of 80, level 2 gives 100 + 80 * 2 / 8 = 120, and level 16 gives
// 260, which is clamped to 255.
inline int32_t Edge(int32_t c, int32_t u, int32_t d, int32_t l, int32_t r, int32_t level) {
  const int32_t v = c + (4 * c - u - d - l - r) * level / 8;
  return std::clamp(v, 0, 255);
}

// Byte lanes: the exchanges stay in bytes, so the compiler keeps sixteen or more to a register.
inline void Sort2(BYTE& a, BYTE& b) {
  // The smaller value is saved first, because b is overwritten before a receives it.
  const BYTE lo = a < b ? a : b;
  b = a < b ? b : a;
  a = lo;
}

// The median of nine by the 19-exchange network.
inline BYTE Median9(BYTE p0, BYTE p1, BYTE p2, BYTE p3, BYTE p4, BYTE p5, BYTE p6, BYTE p7, BYTE p8) {
  // The first three rows sort each triple p0..p2, p3..p5 and p6..p8. The parameters are copies, so
  // the caller's lines stay untouched.
  Sort2(p1, p2); Sort2(p4, p5); Sort2(p7, p8);
  Sort2(p0, p1); Sort2(p3, p4); Sort2(p6, p7);
  Sort2(p1, p2); Sort2(p4, p5); Sort2(p7, p8);
  // From here the largest of the three lows moves to p6, the median of the middles to p4 and the
  // smallest of the highs to p2. The last three exchanges leave the median of those in p4; the
  // other slots are not fully sorted.
  Sort2(p0, p3); Sort2(p5, p8); Sort2(p4, p7);
  Sort2(p3, p6); Sort2(p1, p4); Sort2(p2, p5);
  Sort2(p4, p7); Sort2(p4, p2); Sort2(p6, p4);
  Sort2(p4, p2);
  return p4;
}

}  // namespace

void EdgeRow(const BYTE* up, const BYTE* cur, const BYTE* down, BYTE* out, int32_t n, int32_t step,
             int32_t level) {
  level = std::clamp(level, 0, 16);
  if (level == 0) {  // no emphasis: every sample stays as it is
    if (out != cur && n > 0) std::memmove(out, cur, static_cast<size_t>(n));
    return;
  }
  // Above level 0, out must not be cur: cur[x - step] is read after out[x - step] has been
  // written.
  for (int32_t x = step; x < n - step; ++x) {
    out[x] = static_cast<BYTE>(Edge(cur[x], up[x], down[x], cur[x - step], cur[x + step], level));
  }
  ForEnds(n, step, [&](int32_t x, int32_t l, int32_t r) {
    out[x] = static_cast<BYTE>(Edge(cur[x], up[x], down[x], cur[x - l], cur[x + r], level));
  });
}

void MedianRow(const BYTE* up, const BYTE* cur, const BYTE* down, BYTE* out, int32_t n, int32_t step,
               int32_t) {
  // Neighbours lie step samples apart, so in pixel order with three samples each colour gets its
  // own median.
  for (int32_t x = step; x < n - step; ++x) {
    out[x] = Median9(up[x - step], up[x], up[x + step], cur[x - step], cur[x], cur[x + step], down[x - step], down[x],
                     down[x + step]);
  }
  ForEnds(n, step, [&](int32_t x, int32_t l, int32_t r) {
    out[x] = Median9(up[x - l], up[x], up[x + r], cur[x - l], cur[x], cur[x + r], down[x - l], down[x], down[x + r]);
  });
}

void AverageRow(const BYTE* up, const BYTE* cur, const BYTE* down, BYTE* out, int32_t n, int32_t step,
                int32_t) {
  // Adding 4 rounds to the nearest: a sum of 13 gives 1 and 14 gives 2. The largest sum, 2295,
  // gives 255 and still fits a byte.
  auto mean = [](int32_t sum) { return static_cast<BYTE>((sum + 4) / 9); };
  for (int32_t x = step; x < n - step; ++x) {
    const int32_t sum = up[x - step] + up[x] + up[x + step] + cur[x - step] + cur[x] + cur[x + step] +
                        down[x - step] + down[x] + down[x + step];
    out[x] = mean(sum);
  }
  ForEnds(n, step, [&](int32_t x, int32_t l, int32_t r) {
    out[x] = mean(up[x - l] + up[x] + up[x + r] + cur[x - l] + cur[x] + cur[x + r] + down[x - l] + down[x] +
                  down[x + r]);
  });
}

namespace {

inline BYTE BinFilterPixel(int32_t level, int32_t ul, int32_t u, int32_t ur, int32_t l, int32_t c, int32_t r,
                           int32_t dl, int32_t d, int32_t dr) {
  // The formulas need samples of exactly 0 or 1. The steps read the original neighbours and change
  // only v, so flags can be combined.
  int32_t v = c;
  if (level & kBinFilterDust) v &= (ul | u | ur | l | r | dl | d | dr);
  if (level & kBinFilterNotch) v |= (l & r) | (u & d);
  // Only the left and upper neighbours count, so strokes grow one pixel to the right and
  // downwards.
  if (level & kBinFilterThicken) v |= (l & (1 - c)) | (u & (1 - c));
  return static_cast<BYTE>(v);
}

}  // namespace

void BinFilterRow(const BYTE* up, const BYTE* cur, const BYTE* down, BYTE* out, int32_t n, int32_t step,
                  int32_t level) {
  ForEnds(n, step, [&](int32_t x, int32_t l, int32_t r) {
    out[x] = BinFilterPixel(level, up[x - l], up[x], up[x + r], cur[x - l], cur[x], cur[x + r], down[x - l],
                            down[x], down[x + r]);
  });
  for (int32_t x = step; x < n - step; ++x) {
    out[x] = BinFilterPixel(level, up[x - step], up[x], up[x + step], cur[x - step], cur[x], cur[x + step],
                            down[x - step], down[x], down[x + step]);
  }
}

void EraseDotRow(const BYTE* up, const BYTE* cur, const BYTE* down, BYTE* out, int32_t n, int32_t step,
                 int32_t level) {
  const int32_t flip = level ? 1 : 0;
  auto pixel = [flip](int32_t ul, int32_t u, int32_t ur, int32_t l, int32_t c, int32_t r, int32_t dl, int32_t d,
                      int32_t dr) {
    const int32_t any = (ul ^ flip) | (u ^ flip) | (ur ^ flip) | (l ^ flip) | (r ^ flip) | (dl ^ flip) |
                        (d ^ flip) | (dr ^ flip);
    // With flip 1, a clear sample among eight set ones has any = 0, so the result is 0 ^ 1 = 1 and
    // the hole is filled.
    return static_cast<BYTE>(((c ^ flip) & any) ^ flip);
  };
  for (int32_t x = step; x < n - step; ++x) {
    out[x] = pixel(up[x - step], up[x], up[x + step], cur[x - step], cur[x], cur[x + step], down[x - step],
                   down[x], down[x + step]);
  }
  ForEnds(n, step, [&](int32_t x, int32_t l, int32_t r) {
    out[x] = pixel(up[x - l], up[x], up[x + r], cur[x - l], cur[x], cur[x + r], down[x - l], down[x], down[x + r]);
  });
}

}  // namespace km::ruvip
