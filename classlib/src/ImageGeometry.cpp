// CImageInfo: cutting columns and lines away, sub-images, rows and columns, pasting and
// comparing.
#include <algorithm>
#include <cstring>

#include "ImageReport.h"
#include "classlib/ByteUtils.h"
#include "classlib/ImageInfo.h"
#include "classlib/PixelRuns.h"

// ---- Columns and lines. ----

void CImageInfo::CropLeft(LONG n) {
  if (n < 0 || n > Width()) return;
  const LONG bps = Bps();
  if (bps == 1) {
    if (Spp() != 1) return;
    const DWORD bytes = static_cast<DWORD>((static_cast<int64_t>(Width()) + 7) / 8);
    // The n pixels that enter at the right are blank, whatever the line's padding held.
    for (LONG y = 0; y < Height(); ++y) {
      ShiftRunBits(Line(y), -n, bytes);
      ClearBitRun(Line(y), static_cast<DWORD>(Width() - n), static_cast<DWORD>(n));
    }
    return;
  }
  if (bps != 8 && bps != 12 && bps != 16) return;
  if (bps == 8 && Spp() != 1 && Spp() != 3) return;
  if (Spp() == 3 && RGBOrder() != PIXEL_ORDER && RGBOrder() != PLANE_ORDER)
    return KM_UNSUPPORTED_LAYOUT();
  const int64_t bits = static_cast<int64_t>(n) * bps * (IsPlanar() ? 1 : Spp());
  if (bits % 8 != 0) return KM_UNSUPPORTED_LAYOUT();  // 12 bits, odd n
  const int64_t shift = bits / 8;
  if (shift < BufferSize())
    std::memmove(Buffer(), Buffer() + shift, static_cast<size_t>(BufferSize() - shift));
  SetWidth(Width() - n);
}

void CImageInfo::ShiftHorizontal(LONG n) {
  if (n < 0 && n != INT32_MIN) return CropLeft(-n);
  KM_UNSUPPORTED_LAYOUT();
}

void CImageInfo::CropColumns(LONG left, LONG right) {
  if (right < 1) return;
  CropLeft(left);
  SetWidth(std::max(Width() - right, 0));
}

void CImageInfo::DeleteLines(LONG first, LONG count) {
  const LONG height = Height();
  if (count < 1 || height < 1) return;
  const int64_t from = std::clamp<LONG>(first, 0, height - 1);
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(first) + count - 1, height - 1);
  if (last < from) return;
  const int64_t bpl = BytesPerLine();
  std::memmove(Buffer() + from * bpl, Buffer() + (last + 1) * bpl,
               static_cast<size_t>((height - last - 1) * bpl));
  SetHeight(static_cast<LONG>(height - (last - from + 1)));
}

void CImageInfo::CropCentre(double fraction) {
  if (!(fraction >= 0.0 && fraction < 1.0)) return;
  const double margin = (1.0 - fraction) / 2.0;
  const LONG left = static_cast<LONG>(Width() * margin);
  const LONG top = static_cast<LONG>(Height() * margin);
  SetSubImage(left, top, Width() - 2 * left, Height() - 2 * top);
}

void CImageInfo::SetSubImage(LONG x, LONG y, LONG width, LONG height) {
  if (x < 0 || y < 0 || width < 0 || height < 0 ||
      static_cast<int64_t>(x) + width > Width() || static_cast<int64_t>(y) + height > Height())
    return;
  BYTE* const origin = PixelAddress(x, y);
  if (!(OwnsBuffer() && Buffer())) {
    SetBuffer(origin);
  } else if (origin != Buffer()) {
    // An own buffer keeps its start: the sub-image's plane lines move up to it.
    const int64_t skip = origin - Line(y);
    const int64_t lineBytes = Sync() - skip;
    const LONG planes = Planes();
    for (LONG r = 0; r < height; ++r)
      for (LONG p = 0; p < planes; ++p)
        std::memmove(Line(r) + static_cast<int64_t>(p) * Sync(),
                     origin + static_cast<int64_t>(r) * BytesPerLine() + static_cast<int64_t>(p) * Sync(),
                     static_cast<size_t>(lineBytes));
  }
  SetWidth(width);
  SetHeight(height);
}

// A 16-bit colour image in plane order is refused (the box): a copy of Sync bytes, as for the
// other 16-bit layouts, would hold the first plane alone, so the caller would take one colour
// for the row.
void CImageInfo::GetRow(BYTE* out, LONG y) const {
  if (!out || y < 0 || y >= Height()) return;
  if (Bps() == 8 || (Bps() == 16 && (Spp() == 1 || !IsPlanar())))
    std::memcpy(out, Line(y), static_cast<size_t>(Bps() == 8 ? BytesPerLine() : Sync()));
  else
    KM_UNSUPPORTED_LAYOUT();
}

// Colour is refused (the box): one byte per line taken at byte x would be a sample of pixel x / 3
// in pixel order, and pixel x of the first plane alone in plane order, never the pixel's colour.
void CImageInfo::GetColumn(BYTE* out, LONG x) const {
  if (!out || x < 0 || x >= Width()) return;
  if (Spp() != 1 || (Bps() != 8 && Bps() != 16)) return KM_UNSUPPORTED_LAYOUT();
  const size_t bytes = static_cast<size_t>(Bps() / 8);
  for (LONG y = 0; y < Height(); ++y, out += bytes)
    std::memcpy(out, Line(y) + static_cast<int64_t>(x) * static_cast<int64_t>(bytes), bytes);
}

// ---- Paste and compare. ----

void CImageInfo::Paste(LONG x, LONG y, const CImageInfo& source) {
  if (Spp() != source.Spp() || Bps() != source.Bps()) return;
  if (Spp() > 1 && RGBOrder() != source.RGBOrder()) return;
  if (x < -Width() || x > Width() || y < -Height() || y > Height()) return;
  const int64_t right = std::min<int64_t>(Width(), static_cast<int64_t>(x) + source.Width());
  const int64_t bottom = std::min<int64_t>(Height(), static_cast<int64_t>(y) + source.Height());
  const LONG dx = std::max(x, 0), dy = std::max(y, 0);
  const LONG sx = x < 0 ? -x : 0, sy = y < 0 ? -y : 0;
  const int64_t columns = right - dx, lines = bottom - dy;
  if (columns <= 0 || lines <= 0 || !Buffer() || !source.Buffer()) return;

  if (Bps() == 1 && Spp() == 1) {
    for (int64_t i = 0; i < lines; ++i) {
      BYTE* to = Line(static_cast<LONG>(dy + i));
      const BYTE* from = source.Line(static_cast<LONG>(sy + i));
      if (dx == 0 && sx == 0)
        CopyLeadingBits(to, from, static_cast<DWORD>(columns));
      else
        CopyBitsAt(to, static_cast<DWORD>(dx), from, static_cast<DWORD>(sx),
                   static_cast<DWORD>(columns));
    }
    return;
  }
  if (Bps() != 8 && Bps() != 16) return KM_UNSUPPORTED_LAYOUT();
  const int64_t element = Bps() / 8 * (IsPlanar() ? 1 : Spp());
  const LONG planes = Planes();
  for (int64_t i = 0; i < lines; ++i)
    for (LONG p = 0; p < planes; ++p)
      std::memmove(Line(static_cast<LONG>(dy + i)) + static_cast<int64_t>(p) * Sync() + dx * element,
                   source.Line(static_cast<LONG>(sy + i)) +
                       static_cast<int64_t>(p) * source.Sync() + sx * element,
                   static_cast<size_t>(columns * element));
}

bool CImageInfo::Compare(const CImageInfo& other) const {
  if (!GetHeader() || !other.GetHeader()) return false;
  if (Width() != other.Width() || Height() != other.Height() || Bps() != other.Bps() ||
      Spp() != other.Spp() || RGBOrder() != other.RGBOrder())
    return false;
  if (Height() <= 0 || Width() <= 0) return true;
  if (!Buffer() || !other.Buffer()) return Buffer() == other.Buffer();
  const DWORD bits = static_cast<DWORD>(static_cast<int64_t>(Width()) * Bps() *
                                        (IsPlanar() ? 1 : Spp()));
  for (LONG y = 0; y < Height(); ++y)
    for (LONG p = 0; p < Planes(); ++p)
      if (CompareLeadingBits(Line(y) + static_cast<int64_t>(p) * Sync(),
                             other.Line(y) + static_cast<int64_t>(p) * other.Sync(), bits) != 0)
        return false;
  return true;
}
