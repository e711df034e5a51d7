// CImageInfo: single pixels, runs, rectangle fills and rectangle sums.
#include <algorithm>
#include <cstring>

#include "ImageReport.h"
#include "classlib/ByteUtils.h"
#include "classlib/ImageInfo.h"
#include "classlib/PixelRuns.h"

namespace {

// A rectangle clipped to a width x height image: [x0, x1) x [y0, y1); empty when x1 <= x0 or
// y1 <= y0.
struct Span {
  LONG x0, y0, x1, y1;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  LONG Columns() const { return x1 - x0; }
};

// The ends are summed in 64 bits so that a start near the largest LONG plus a width cannot wrap.
// On an image 10 wide, x = -5 with width 20 gives [0, 10). A start past the edge is not pulled
// back: x = 12 with width 5 gives [12, 10), which Empty() catches.
Span Clip(const ImageRect& r, LONG width, LONG height) {
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(r.x) + r.width, width);
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(r.y) + r.height, height);
  return {std::max<LONG>(r.x, 0), std::max<LONG>(r.y, 0), static_cast<LONG>(std::max<int64_t>(x1, 0)),
          static_cast<LONG>(std::max<int64_t>(y1, 0))};
}

// Colours are packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x102030
// splits into 0x10, 0x20 and 0x30.
BYTE Red(DWORD colour) { return static_cast<BYTE>(colour >> 16); }
BYTE Green(DWORD colour) { return static_cast<BYTE>(colour >> 8); }
BYTE Blue(DWORD colour) { return static_cast<BYTE>(colour); }

// Writes count 3-byte pixels a, b, c.
void FillTriplets(BYTE* p, BYTE a, BYTE b, BYTE c, LONG count) {
  for (LONG i = 0; i < count; ++i, p += 3) {
    p[0] = a;
    p[1] = b;
    p[2] = c;
  }
}

}  // namespace

// ---- Single pixels. ----

bool CImageInfo::GetBit(LONG x, LONG y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
  // The byte is picked by x / 8 and the bit by x & 7, so x = 10 reads byte 1 with mask 2.
  return (Buffer()[static_cast<int64_t>(y) * Sync() + x / 8] & kBitMask[x & 7]) != 0;
}

void CImageInfo::SetBit(LONG x, LONG y, bool on) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  BYTE& b = Buffer()[static_cast<int64_t>(y) * Sync() + x / 8];
  b = on ? static_cast<BYTE>(b | kBitMask[x & 7]) : static_cast<BYTE>(b & ~kBitMask[x & 7]);
}

BYTE CImageInfo::GetByte(LONG x, LONG y) const {
  // Here x counts bytes, not pixels, and is bounded by the line's stride, so padding bytes can be
  // reached as well.
  if (x < 0 || y < 0 || x >= Sync() || y >= Height()) return 0;
  return Buffer()[static_cast<int64_t>(y) * Sync() + x];
}

void CImageInfo::SetByte(LONG x, LONG y, BYTE value) {
  if (x < 0 || y < 0 || x >= Sync() || y >= Height()) return;
  Buffer()[static_cast<int64_t>(y) * Sync() + x] = value;
}

WORD CImageInfo::GetWord(LONG x, LONG y) const {
  // x counts 16-bit units; with an odd stride the last byte of a line is out of reach.
  if (x < 0 || y < 0 || x >= Sync() / 2 || y >= Height()) return 0;
  WORD w;
  // Copied with memcpy because the address need not be aligned for a WORD; the value is in the
  // machine's own byte order.
  std::memcpy(&w, Buffer() + static_cast<int64_t>(y) * Sync() + 2 * static_cast<int64_t>(x), 2);
  return w;
}

void CImageInfo::SetWord(LONG x, LONG y, WORD value) {
  if (x < 0 || y < 0 || x >= Sync() / 2 || y >= Height()) return;
  std::memcpy(Buffer() + static_cast<int64_t>(y) * Sync() + 2 * static_cast<int64_t>(x), &value, 2);
}

// ---- Runs. ----

void CImageInfo::DrawVerticalRun(LONG x, LONG y, LONG count, DWORD value) {
  // A start outside the image draws nothing, even if the run would reach into it; only the far end
  // is clipped.
  if (x < 0 || y < 0 || x >= Width() || y >= Height() || count <= 0) return;
  const DWORD n = static_cast<DWORD>(std::min(count, Height() - y));
  const DWORD sync = static_cast<DWORD>(Sync());
  // Bi-level runs ignore value: the bits are only ever set.
  if (Bps() == 1) {
    if (Spp() != 1) return KM_UNSUPPORTED_LAYOUT();
    SetBitColumn(Line(y), static_cast<DWORD>(x), sync, n);
  } else if (Bps() == 8) {
    if (Spp() == 1) {
      FillStrided(Line(y) + x, static_cast<BYTE>(value), sync, n);
    } else if (Spp() == 3 && RGBOrder() == PIXEL_ORDER) {
      BYTE* p = Line(y) + 3 * static_cast<int64_t>(x);
      for (DWORD i = 0; i < n; ++i, p += sync) FillTriplets(p, Red(value), Green(value), Blue(value), 1);
    } else if (Spp() == 3 && RGBOrder() == PLANE_ORDER) {
      // The three plane lines of one image row lie sync bytes apart, so the next row of the same
      // plane is 3 * sync further on. With sync 100 and x = 7, the first row writes offsets 7, 107
      // and 207, the second 307, 407 and 507.
      BYTE* p = Line(y) + x;
      FillStrided(p, Red(value), 3 * sync, n);
      FillStrided(p + sync, Green(value), 3 * sync, n);
      FillStrided(p + 2 * sync, Blue(value), 3 * sync, n);
    } else {
      KM_UNSUPPORTED_LAYOUT();
    }
  }
}

// Takes y before x, the reverse of DrawVerticalRun.
void CImageInfo::DrawHorizontalRun(LONG y, LONG x, LONG count, DWORD value) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height() || count <= 0) return;
  const LONG n = std::min(count, Width() - x);
  if (Bps() == 1) {
    if (Spp() != 1) return KM_UNSUPPORTED_LAYOUT();
    SetBitRun(Line(y), static_cast<DWORD>(x), static_cast<DWORD>(n));
  } else if (Bps() == 8) {
    if (Spp() == 1) {
      std::memset(Line(y) + x, static_cast<BYTE>(value), static_cast<size_t>(n));
    } else if (Spp() == 3 && RGBOrder() == PLANE_ORDER) {
      BYTE* p = Line(y) + x;
      std::memset(p, Red(value), static_cast<size_t>(n));
      std::memset(p + Sync(), Green(value), static_cast<size_t>(n));
      std::memset(p + 2 * static_cast<int64_t>(Sync()), Blue(value), static_cast<size_t>(n));
    } else {
      KM_UNSUPPORTED_LAYOUT();
    }
  }
}

// ---- Fills. ----

void CImageInfo::FillPadding(BYTE value) {
  if (Bps() != 8 || RGBOrder() != PLANE_ORDER) return KM_UNSUPPORTED_LAYOUT();
  // A negative width counts as zero, so the whole line is then padding.
  const LONG width = std::max(Width(), 0);
  if (width >= Sync()) return;
  // Every plane line has its own padding, so the loop runs over plane lines rather than image
  // rows. With width 100 and stride 104, bytes 100 to 103 of each are filled.
  const LONG rows = PlaneLines();
  for (LONG r = 0; r < rows; ++r)
    std::memset(Buffer() + static_cast<int64_t>(r) * Sync() + width, value,
                static_cast<size_t>(Sync() - width));
}

void CImageInfo::FillRect(const ImageRect& rect, BYTE sample1, BYTE sample2, BYTE sample3) {
  if (rect.width == 0 || rect.height == 0) return;
  const Span s = Clip(rect, Width(), Height());
  if (Bps() == 8) {
    if (Spp() != 1 && Spp() != 3) return;
    // The layout is checked before the empty test, so an unsupported order is reported even when
    // the rectangle misses the image.
    if (Spp() == 3 && RGBOrder() != PIXEL_ORDER && RGBOrder() != PLANE_ORDER)
      return KM_UNSUPPORTED_LAYOUT();
    if (s.Empty()) return;
    const size_t n = static_cast<size_t>(s.Columns());
    const BYTE samples[3] = {sample1, sample2, sample3};
    for (LONG y = s.y0; y < s.y1; ++y) {
      BYTE* line = Line(y);
      if (Spp() == 1) {
        std::memset(line + s.x0, sample1, n);
      } else if (RGBOrder() == PLANE_ORDER) {
        for (int p = 0; p < 3; ++p)
          std::memset(line + static_cast<int64_t>(p) * Sync() + s.x0, samples[p], n);
      } else if (sample1 == sample2 && sample2 == sample3) {
        std::memset(line + 3 * static_cast<int64_t>(s.x0), sample1, 3 * n);
      } else {
        FillTriplets(line + 3 * static_cast<int64_t>(s.x0), sample1, sample2, sample3, s.Columns());
      }
    }
  } else {
    // At other depths the samples are ignored and the rectangle is cleared to zero bits.
    if (Spp() != 1) return KM_UNSUPPORTED_LAYOUT();
    if (s.Empty()) return;
    // Start and length are scaled from pixels to bits: at 16 bits, column 3 starts at bit 48.
    const DWORD bps = static_cast<DWORD>(Bps());
    for (LONG y = s.y0; y < s.y1; ++y)
      ClearBitRun(Line(y), static_cast<DWORD>(s.x0) * bps, static_cast<DWORD>(s.Columns()) * bps);
  }
}

void CImageInfo::FillOutside(const ImageRect& rect, BYTE sample1, BYTE sample2, BYTE sample3) {
  const LONG width = Width(), height = Height();
  // A negative size encloses nothing, so the whole image is outside.
  if (rect.width < 0 || rect.height < 0) {
    FillRect({0, 0, width, height}, sample1, sample2, sample3);
    return;
  }
  auto clampLong = [](int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  const LONG right = clampLong(static_cast<int64_t>(rect.x) + rect.width);
  const LONG bottom = clampLong(static_cast<int64_t>(rect.y) + rect.height);
  // Four strips that do not overlap: above and below at full width, left and right only over the
  // rectangle's rows. For a 100 x 80 image and a rectangle at (10, 20) of 30 x 40, these are rows
  // 0 to 19, rows 60 to 79, then columns 0 to 9 and 40 to 99 of rows 20 to 59. Strips that come
  // out negative or off the image are emptied by Clip.
  FillRect({0, 0, width, rect.y}, sample1, sample2, sample3);
  FillRect({0, bottom, width, clampLong(static_cast<int64_t>(height) - bottom)}, sample1, sample2,
           sample3);
  FillRect({0, rect.y, rect.x, rect.height}, sample1, sample2, sample3);
  FillRect({right, rect.y, clampLong(static_cast<int64_t>(width) - right), rect.height}, sample1,
           sample2, sample3);
}

// ---- Sums. ----

uint64_t CImageInfo::SumRect(const ImageRect& rect, DWORD* count) const {
  uint64_t sum = 0;
  DWORD n = 0;
  const Span s = Clip(rect, Width(), Height());
  // Other depths and empty rectangles leave both sum and count at zero, which MeanRect relies on.
  if (Bps() == 8 && !s.Empty()) {
    for (LONG y = s.y0; y < s.y1; ++y) {
      const BYTE* p = Line(y) + s.x0;
      // A line is summed in 32 bits and then added to the 64-bit total; at 255 per sample this
      // holds for 16,843,009 columns.
      DWORD lineSum = 0;
      for (LONG i = 0; i < s.Columns(); ++i) lineSum += p[i];
      sum += lineSum;
    }
    n = static_cast<DWORD>(s.Columns()) * static_cast<DWORD>(s.y1 - s.y0);
  }
  if (count) *count = n;
  return sum;
}

DWORD CImageInfo::MeanRect(const ImageRect& rect) const {
  DWORD count = 0;
  const uint64_t sum = SumRect(rect, &count);
  // Guards the division. The 0 returned is also the mean of an all-zero rectangle, so the result
  // alone does not tell the two apart.
  if (count == 0) {
    ReportImageError();
    return 0;
  }
  // A mean of samples: the quotient fits its 32 bits.
  return static_cast<DWORD>(DivideRounded(sum, count).quotient);
}
