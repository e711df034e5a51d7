// The stretch of an 8-bit grey page by step tables: enlarging replicates pixels and lines,
// reducing averages their boxes. Both work line by line with integer arithmetic: a replicated
// line is written once through a column map and copied for its repeats, and a reduction adds
// every source byte once into a line of accumulators.
//
// The column map picks bytes in an order no loop expresses as contiguous reads; on x86-64
// processors with SSSE3 (chosen at run time) it goes 16 destination bytes at a time by one byte
// shuffle of the 16 source bytes they come from.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "classlib/Buffer.h"
#include "classlib/DriverLog.h"
#include "driver/imaging/Geometry.h"
#include "kit/base/ZonCodes.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KM_STRETCH_SHUFFLE 1
#include <tmmintrin.h>
#endif

namespace km::driver::imaging {

namespace {

// The step table of B entries over A, or an empty one when it cannot be had.
std::vector<uint32_t> StepTable(int32_t A, int32_t B) {
  std::vector<uint32_t> table(static_cast<size_t>(B));
  MakeStepTable(table.data(), A, B);
  return table;
}

bool Usable(const CImageInfo& image) {
  return image.GetHeader() && image.Buffer() && image.Bps() == 8 && image.Spp() == 1 && image.Width() > 0 &&
         image.Height() > 0;
}

// x / d for x < 2^32 / d, by a multiplication: floor(x * ceil(2^32 / d) / 2^32) is exact there.
inline uint32_t Quotient(uint32_t x, uint64_t reciprocal) {
  return static_cast<uint32_t>((static_cast<uint64_t>(x) * reciprocal) >> 32);
}
uint64_t ReciprocalOf(uint32_t d) { return d ? ((uint64_t{1} << 32) + d - 1) / d : 0; }

// The boxes' sums over their columns where they span 1 to M columns: each box reads M entries
// and keeps those that are its own, without a branch on its count. The accumulators hold M - 1
// zero entries past the line for the last box.
template <uint32_t M>
void SumColumnsUpTo(const uint32_t* __restrict acc, const uint32_t* __restrict cols, int32_t dstW,
                    uint32_t* __restrict sums) {
  const uint32_t* from = acc;
  for (int32_t j = 0; j < dstW; ++j) {
    const uint32_t c = cols[j];
    uint32_t sum = 0;
    for (uint32_t k = 0; k < M; ++k) sum += from[k] & (0u - static_cast<uint32_t>(k < c));
    from += c;
    sums[j] = sum;
  }
}

// The boxes' sums over their columns: c columns each (C > 0), or the table's counts (C = 0).
template <uint32_t C>
void SumColumns(const uint32_t* __restrict acc, const uint32_t* __restrict cols, int32_t dstW, uint32_t* __restrict sums) {
  if constexpr (C > 0) {
    for (int32_t j = 0; j < dstW; ++j) {
      uint32_t sum = 0;
      for (uint32_t k = 0; k < C; ++k) sum += acc[static_cast<size_t>(j) * C + k];
      sums[j] = sum;
    }
  } else {
    const uint32_t* from = acc;
    for (int32_t j = 0; j < dstW; ++j) {
      const uint32_t c = cols[j];
      uint32_t sum = 0;
      for (uint32_t k = 0; k < c; ++k) sum += from[k];
      from += c;
      sums[j] = sum;
    }
  }
}

// The common reduction by whole boxes of C columns while a box's sum fits 16 bits: the same
// arithmetic in 16-bit lanes, the division by C by a constant and the one by the line count by
// a 16-bit reciprocal (exact for the means, which stay below 2^16 / n).
template <uint32_t C>
void ReduceUniform16(CImageInfo& dst, const CImageInfo& src, const std::vector<uint32_t>& rows) {
  const int32_t srcW = src.Width(), dstW = dst.Width(), dstH = dst.Height();
  std::vector<uint16_t> acc(static_cast<size_t>(srcW));
  const BYTE* s = src.Buffer();
  BYTE* d = dst.Buffer();
  const ptrdiff_t srcSync = src.Sync(), dstSync = dst.Sync();
  for (int32_t i = 0; i < dstH; ++i) {
    const uint32_t n = rows[static_cast<size_t>(i)];
    uint16_t* __restrict a = acc.data();
    std::fill(acc.begin(), acc.end(), uint16_t{0});
    for (uint32_t k = 0; k < n; ++k, s += srcSync)
      for (int32_t x = 0; x < srcW; ++x) a[x] = static_cast<uint16_t>(a[x] + s[x]);
    BYTE* __restrict out = d;
    if (n <= 1) {
      for (int32_t j = 0; j < dstW; ++j) {
        uint16_t sum = 0;
        for (uint32_t k = 0; k < C; ++k) sum = static_cast<uint16_t>(sum + a[static_cast<size_t>(j) * C + k]);
        out[j] = static_cast<BYTE>((sum + C / 2) / C);
      }
    } else {
      const uint32_t rn = ((1u << 16) + n - 1) / n;
      const uint16_t half = static_cast<uint16_t>(n / 2);
      for (int32_t j = 0; j < dstW; ++j) {
        uint16_t sum = 0;
        for (uint32_t k = 0; k < C; ++k) sum = static_cast<uint16_t>(sum + a[static_cast<size_t>(j) * C + k]);
        const uint16_t mean = static_cast<uint16_t>((sum + C / 2) / C + half);
        out[j] = static_cast<BYTE>((static_cast<uint32_t>(mean) * rn) >> 16);
      }
    }
    d += dstSync;
  }
}

// Halving both ways: each destination pixel from its 2 x 2 box read straight from the two
// source lines, with the same two roundings (over the columns, then over the lines).
void ReduceHalf(CImageInfo& dst, const CImageInfo& src) {
  const int32_t dstW = dst.Width(), dstH = dst.Height();
  const BYTE* s = src.Buffer();
  BYTE* d = dst.Buffer();
  const ptrdiff_t srcSync = src.Sync(), dstSync = dst.Sync();
  for (int32_t i = 0; i < dstH; ++i, s += 2 * srcSync, d += dstSync) {
    const BYTE* __restrict s0 = s;
    const BYTE* __restrict s1 = s + srcSync;
    BYTE* __restrict out = d;
    for (int32_t j = 0; j < dstW; ++j) {
      const uint16_t sum = static_cast<uint16_t>(s0[2 * j] + s0[2 * j + 1] + s1[2 * j] + s1[2 * j + 1]);
      out[j] = static_cast<BYTE>((((sum + 1) >> 1) + 1) >> 1);
    }
  }
}

// Both dimensions shrink or stay. Each destination line adds its n source lines into a line of
// accumulators (every source byte once), sums the boxes' columns, and rounds the box's mean over
// its columns, then over its lines. The divisions are multiplications by reciprocals while the
// sums are small enough for them to be exact (always, short of boxes of thousands of pixels).
int32_t ReduceImage(CImageInfo& dst, const CImageInfo& src) {
  const int32_t srcW = src.Width(), srcH = src.Height(), dstW = dst.Width(), dstH = dst.Height();
  const std::vector<uint32_t> cols = StepTable(srcW, dstW);
  const std::vector<uint32_t> rows = StepTable(srcH, dstH);
  const uint32_t maxC = *std::max_element(cols.begin(), cols.end());
  const uint32_t maxN = *std::max_element(rows.begin(), rows.end());
  const bool uniform = std::all_of(cols.begin(), cols.end(), [&](uint32_t c) { return c == maxC; });
  if (uniform && maxC == 2 && std::all_of(rows.begin(), rows.end(), [](uint32_t n) { return n == 2; })) {
    ReduceHalf(dst, src);
    return 1;
  }
  if (uniform && uint64_t{255} * maxC * maxN + maxC < 65536 && (uint64_t{256} + maxN / 2) * maxN < 65536) {
    switch (maxC) {
      case 1: ReduceUniform16<1>(dst, src, rows); return 1;
      case 2: ReduceUniform16<2>(dst, src, rows); return 1;
      case 3: ReduceUniform16<3>(dst, src, rows); return 1;
      case 4: ReduceUniform16<4>(dst, src, rows); return 1;
      default: break;
    }
  }
  const uint64_t largest = uint64_t{255} * maxC * maxN + maxC + maxN;
  const bool byReciprocal = largest * std::max(maxC, maxN) < (uint64_t{1} << 32);
  std::vector<uint64_t> colReciprocal(static_cast<size_t>(dstW));
  for (int32_t j = 0; j < dstW; ++j) colReciprocal[static_cast<size_t>(j)] = ReciprocalOf(cols[static_cast<size_t>(j)]);
  // The line of accumulators, with room for the boxes of up to 4 columns to read past it.
  CUIntBuffer acc, sums;
  if (!acc.SetCount(static_cast<DWORD>(srcW) + 3) || !sums.SetCount(static_cast<DWORD>(dstW))) {
    LogPrintf("Stretch(%d) : throw %d", __LINE__, ZON_ERR_NOMEM);
    throw ZON_ERR_NOMEM;
  }
  acc.Zero();
  const BYTE* s = src.Buffer();
  BYTE* d = dst.Buffer();
  const ptrdiff_t srcSync = src.Sync(), dstSync = dst.Sync();
  for (int32_t i = 0; i < dstH; ++i) {
    const uint32_t n = rows[static_cast<size_t>(i)];
    // The box's first line is taken as it is, the others added to it.
    if (n == 0) acc.Zero();
    for (uint32_t k = 0; k < n; ++k, s += srcSync) {
      if (k == 0) {
        acc.SetFromBytes(s, static_cast<DWORD>(srcW));
      } else {
        acc.AddBytes(s, static_cast<DWORD>(srcW));
      }
    }
    const uint32_t* a = acc.GetData();
    {
      uint32_t* __restrict sum = sums.GetData();
      if (uniform && maxC == 1) {
        SumColumns<1>(a, cols.data(), dstW, sum);
      } else if (uniform && maxC == 2) {
        SumColumns<2>(a, cols.data(), dstW, sum);
      } else if (uniform && maxC == 3) {
        SumColumns<3>(a, cols.data(), dstW, sum);
      } else if (uniform && maxC == 4) {
        SumColumns<4>(a, cols.data(), dstW, sum);
      } else if (maxC <= 2) {
        SumColumnsUpTo<2>(a, cols.data(), dstW, sum);
      } else if (maxC <= 4) {
        SumColumnsUpTo<4>(a, cols.data(), dstW, sum);
      } else {
        SumColumns<0>(a, cols.data(), dstW, sum);
      }
      // Each box's mean over its columns, then over its lines, in place of its sum.
      const uint32_t* __restrict c = cols.data();
      if (byReciprocal && n > 0) {
        const uint64_t* __restrict rc = colReciprocal.data();
        const uint64_t rn = ReciprocalOf(n);
        for (int32_t j = 0; j < dstW; ++j) sum[j] = Quotient(Quotient(sum[j] + c[j] / 2, rc[j]) + n / 2, rn);
      } else {
        for (int32_t j = 0; j < dstW; ++j) {
          const uint32_t mean = c[j] ? (sum[j] + c[j] / 2) / c[j] : 0;
          sum[j] = n ? (mean + n / 2) / n : 0;
        }
      }
    }
    sums.ToBytes(d, static_cast<DWORD>(dstW));
    d += dstSync;
  }
  return 1;
}

// The leading destination columns of a column map taken 16 at a time by byte shuffles: block c
// covers columns [16c, 16c + 16) and takes, for each, the byte at its offset from the block's
// first source column, all within the 16 source bytes from there. The blocks end where those
// bytes would pass the source line (or, for a map that skips columns, span more than 16).
// Without the processor's shuffles there are none.
class ColumnShuffle {
 public:
  ColumnShuffle(const std::vector<int32_t>& map, int32_t srcW) {
#ifdef KM_STRETCH_SHUFFLE
    if (!HasShuffles()) return;
    const size_t dstW = map.size();
    for (size_t j = 0; j + 16 <= dstW; j += 16) {
      const int32_t first = map[j];
      if (first > srcW - 16 || map[j + 15] - first > 15) break;
      m_First.push_back(first);
      for (size_t t = 0; t < 16; ++t) m_Offsets.push_back(static_cast<uint8_t>(map[j + t] - first));
    }
#else
    (void)map;
    (void)srcW;
#endif
  }
  // The destination columns the blocks make.
  int32_t Columns() const { return static_cast<int32_t>(m_First.size() * 16); }
  // Those columns of one line.
  void Line(const BYTE* s, BYTE* d) const {
#ifdef KM_STRETCH_SHUFFLE
    if (!m_First.empty()) ShuffleLine(s, d, m_First.data(), m_Offsets.data(), m_First.size());
#else
    (void)s;
    (void)d;
#endif
  }

 private:
#ifdef KM_STRETCH_SHUFFLE
  static bool HasShuffles() {
    static const bool has = [] {
      __builtin_cpu_init();
      return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
  }
  __attribute__((target("ssse3"))) static void ShuffleLine(const BYTE* s, BYTE* d, const int32_t* first,
                                                           const uint8_t* offsets, size_t blocks) {
    for (size_t c = 0; c < blocks; ++c) {
      const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + first[c]));
      const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + c * 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + c * 16), _mm_shuffle_epi8(from, order));
    }
  }
#endif
  std::vector<int32_t> m_First;
  std::vector<uint8_t> m_Offsets;
};

}  // namespace

void MakeStepTable(uint32_t* t, int32_t A, int32_t B) {
  if (!t || B < 1) return;
  std::fill(t, t + B, 0u);
  if (A < B) {
    // Outside the walk's domain: every entry gets what there is, one each from the start.
    for (int32_t i = 0; i < std::max(A, 0); ++i) t[i] = 1;
    return;
  }
  const int64_t m = B - 1, k = A - 1;
  int64_t n = m + k, x = 0, y = 0;
  int32_t i = 0;
  const bool diag = (k < m && m < 2 * k) || (m < k && k < 2 * m);
  t[0] = 1;
  while (n > 0 && i < B) {
    --n;
    if (x > y) {
      ++t[i];
      y += m;
    } else if (x < y) {
      x += k;
      ++i;
    } else if (m > k) {
      if (diag) {
        ++t[i];
        y += m;
        --n;
      }
      x += k;
      ++i;
    } else if (m < k) {
      ++t[i];
      y += m;
      if (diag) {
        x += k;
        ++i;
        --n;
      }
    } else {
      ++i;
      --n;
      if (i < B) ++t[i];
    }
  }
}

int32_t EnlargeImage(CImageInfo& dst, const CImageInfo& src) {
  try {
    const int32_t srcW = src.Width(), srcH = src.Height(), dstW = dst.Width(), dstH = dst.Height();
    const std::vector<uint32_t> cols = StepTable(dstW, srcW);
    const std::vector<uint32_t> rows = StepTable(dstH, srcH);
    // The source column of every destination column.
    std::vector<int32_t> map(static_cast<size_t>(dstW));
    for (int32_t x = 0, j = 0; x < srcW; ++x)
      for (uint32_t k = 0; k < cols[static_cast<size_t>(x)] && j < dstW; ++k) map[static_cast<size_t>(j++)] = x;
    const ColumnShuffle shuffle(map, srcW);
    const BYTE* s = src.Buffer();
    BYTE* d = dst.Buffer();
    const ptrdiff_t srcSync = src.Sync(), dstSync = dst.Sync();
    const int32_t* m = map.data();
    const int32_t shuffled = shuffle.Columns();
    for (int32_t y = 0; y < srcH; ++y, s += srcSync) {
      const uint32_t repeat = rows[static_cast<size_t>(y)];
      if (repeat == 0) continue;
      shuffle.Line(s, d);
      for (int32_t j = shuffled; j < dstW; ++j) d[j] = s[m[j]];
      for (uint32_t k = 1; k < repeat; ++k) std::memcpy(d + k * dstSync, d, static_cast<size_t>(dstW));
      d += static_cast<ptrdiff_t>(repeat) * dstSync;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t StretchImage(CImageInfo& dst, const CImageInfo& src) {
  if (!Usable(src) || !Usable(dst)) return 0;
  const int32_t srcW = src.Width(), srcH = src.Height(), dstW = dst.Width(), dstH = dst.Height();
  try {
    if (dstW >= srcW && dstH >= srcH) return EnlargeImage(dst, src);
    if (dstW <= srcW && dstH <= srcH) return ReduceImage(dst, src);
    // One way grows, the other shrinks: the width first, into a temporary image.
    CImageInfo temp(dstW, srcH, 8, 1, PLANE_ORDER);
    if (!temp.Buffer() || StretchImage(temp, src) == 0) return 0;
    return StretchImage(dst, temp);
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (int) {
    return 0;
  }
}

}  // namespace km::driver::imaging
