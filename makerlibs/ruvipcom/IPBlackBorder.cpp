// Black-border removal: the dark lines along the edges of a page (the scanner's background around
// the paper), found row by row from the top and bottom and column by column from the sides, and
// cut away or painted white.
#include <algorithm>
#include <cstring>
#include <vector>

#include "IPSteps.h"

namespace km::ipcom {

namespace {

// Copies the rectangle [x0, x1) x [y0, y1) of the page into a page of its own.
CIPPage Cut(const CIPPage& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  CIPPage out = page.Blank(x1 - x0, y1 - y0);
  const size_t bytesPerPixel = page.bps == 1 ? 0 : static_cast<size_t>(page.spp);
  for (int32_t y = 0; y < out.length; ++y) {
    const uint8_t* from = page.Row(y0 + y);
    uint8_t* to = out.Row(y);
    if (page.bps != 1) {
      std::memcpy(to, from + static_cast<size_t>(x0) * bytesPerPixel, static_cast<size_t>(out.width) * bytesPerPixel);
    } else if ((x0 & 7) == 0) {
      std::memcpy(to, from + x0 / 8, out.stride);
      if (out.width & 7) to[out.stride - 1] = static_cast<uint8_t>(to[out.stride - 1] & (0xFF00 >> (out.width & 7)));
    } else {
      const int shift = x0 & 7;
      const uint8_t* src = from + x0 / 8;
      const size_t srcBytes = page.stride - static_cast<size_t>(x0 / 8);
      for (size_t i = 0; i < out.stride; ++i) {
        const unsigned hi = src[i];
        const unsigned lo = i + 1 < srcBytes ? src[i + 1] : 0;
        to[i] = static_cast<uint8_t>((hi << shift | lo >> (8 - shift)) & 0xFF);
      }
      if (out.width & 7) to[out.stride - 1] = static_cast<uint8_t>(to[out.stride - 1] & (0xFF00 >> (out.width & 7)));
    }
  }
  return out;
}

void Whiten(CIPPage& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = page.Row(y);
    if (page.bps == 1) {
      for (int32_t x = x0; x < x1; ++x) row[x >> 3] = static_cast<uint8_t>(row[x >> 3] & ~(0x80 >> (x & 7)));
    } else {
      const size_t n = static_cast<size_t>(page.spp);
      std::fill(row + static_cast<size_t>(x0) * n, row + static_cast<size_t>(x1) * n, 0xFF);
    }
  }
}

}  // namespace

CIPBorder FindBorder(const CIPPage& page, int32_t thresholdPercent, int32_t contrastPercent) {
  CIPBorder border;
  const int32_t threshold = std::clamp(thresholdPercent, 1, 100);
  const uint8_t level = static_cast<uint8_t>(std::clamp(contrastPercent, 0, 199) * 128 / 100);
  const size_t w = static_cast<size_t>(page.width);
  std::vector<uint8_t> dark(w);
  std::vector<int32_t> rowDark(static_cast<size_t>(page.length));
  std::vector<int32_t> columnDark(w, 0);
  // Every row's dark count; the columns' counts over the rows that are not border are taken
  // after, from the same rows.
  for (int32_t y = 0; y < page.length; ++y) {
    RowDark(page, y, level, dark.data());
    int32_t n = 0;
    for (size_t x = 0; x < w; ++x) n += dark[x];
    rowDark[static_cast<size_t>(y)] = n;
  }
  auto isBorder = [threshold](int64_t darkCount, int64_t total) { return darkCount * 100 >= threshold * total; };
  while (border.top < page.length / 2 && isBorder(rowDark[static_cast<size_t>(border.top)], page.width)) ++border.top;
  while (border.bottom < page.length / 2 &&
         isBorder(rowDark[static_cast<size_t>(page.length - 1 - border.bottom)], page.width))
    ++border.bottom;
  const int32_t rows = page.length - border.top - border.bottom;
  if (rows <= 0) return border;
  for (int32_t y = border.top; y < page.length - border.bottom; ++y) {
    RowDark(page, y, level, dark.data());
    for (size_t x = 0; x < w; ++x) columnDark[x] += dark[x];
  }
  while (border.left < page.width / 2 && isBorder(columnDark[static_cast<size_t>(border.left)], rows)) ++border.left;
  while (border.right < page.width / 2 && isBorder(columnDark[w - 1 - static_cast<size_t>(border.right)], rows))
    ++border.right;
  return border;
}

void RemoveBorder(CIPPage& page, const CIPBorder& border, int32_t mode) {
  const int32_t x0 = border.left, x1 = page.width - border.right;
  const int32_t y0 = border.top, y1 = page.length - border.bottom;
  if (x1 <= x0 || y1 <= y0) return;  // nothing but border: the page stays
  if (mode == 0) {
    page = Cut(page, x0, y0, x1, y1);
    return;
  }
  Whiten(page, 0, 0, page.width, y0);
  Whiten(page, 0, y1, page.width, page.length);
  Whiten(page, 0, y0, x0, y1);
  Whiten(page, x1, y0, page.width, y1);
}

}  // namespace km::ipcom
