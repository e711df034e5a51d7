// The stretch of an 8-bit grey page by step tables: enlarging replicates pixels and lines,
// reducing averages their boxes. Both work line by line with integer arithmetic: a replicated
// line is written once through a column map and copied for its repeats, and a reduction adds
// every source byte once into a line of accumulators.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "driver/imaging/Geometry.h"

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

// Both dimensions shrink or stay.
int32_t ReduceImage(CImageInfo& dst, const CImageInfo& src) {
  const int32_t srcW = src.Width(), srcH = src.Height(), dstW = dst.Width(), dstH = dst.Height();
  const std::vector<uint32_t> cols = StepTable(srcW, dstW);
  const std::vector<uint32_t> rows = StepTable(srcH, dstH);
  std::vector<uint32_t> acc(static_cast<size_t>(srcW));
  const BYTE* s = src.Buffer();
  BYTE* d = dst.Buffer();
  const ptrdiff_t srcSync = src.Sync(), dstSync = dst.Sync();
  for (int32_t i = 0; i < dstH; ++i) {
    std::fill(acc.begin(), acc.end(), 0u);
    const uint32_t n = rows[static_cast<size_t>(i)];
    uint32_t* a = acc.data();
    for (uint32_t k = 0; k < n; ++k, s += srcSync)
      for (int32_t x = 0; x < srcW; ++x) a[x] += s[x];
    // The columns: each box's sum over its columns, then over its lines, each rounded.
    const uint32_t* from = a;
    for (int32_t j = 0; j < dstW; ++j) {
      const uint32_t c = cols[static_cast<size_t>(j)];
      uint32_t sum = 0;
      for (uint32_t k = 0; k < c; ++k) sum += from[k];
      from += c;
      a[j] = c ? (sum + c / 2) / c : 0;
    }
    for (int32_t j = 0; j < dstW; ++j) d[j] = static_cast<BYTE>(n ? (a[j] + n / 2) / n : 0);
    d += dstSync;
  }
  return 1;
}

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
    const BYTE* s = src.Buffer();
    BYTE* d = dst.Buffer();
    const ptrdiff_t srcSync = src.Sync(), dstSync = dst.Sync();
    const int32_t* m = map.data();
    for (int32_t y = 0; y < srcH; ++y, s += srcSync) {
      const uint32_t repeat = rows[static_cast<size_t>(y)];
      if (repeat == 0) continue;
      for (int32_t j = 0; j < dstW; ++j) d[j] = s[m[j]];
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
