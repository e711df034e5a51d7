// A page turned on the scanner's backing, drawn exactly: each pixel of the scan takes the value
// of a smooth pattern at the point of the upright page it shows, so a page straightened from the
// corners can be compared with the upright page itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace km::test {

struct SkewedPage {
  int32_t width = 0;   // the scan
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height, one byte per pixel
  // The page's corners in the scan, in pixels: left-top, right-top, left-bottom, right-bottom.
  double corners[4][2] = {};
};

// The upright page's value at (x, y) (pixel centres at + 0.5): gentle waves around mid grey.
inline uint8_t UprightPageValue(double x, double y) {
  return static_cast<uint8_t>(std::lround(128 + 60 * std::sin(x / 11.0) + 50 * std::cos(y / 13.0)));
}

// A pageWidth x pageHeight page turned clockwise by degrees about its centre, placed at the
// centre of a scan of scanWidth x scanHeight; backing where there is no paper.
inline SkewedPage MakeSkewedPage(int32_t pageWidth, int32_t pageHeight, double degrees, int32_t scanWidth,
                                 int32_t scanHeight, uint8_t backing) {
  SkewedPage page;
  page.width = scanWidth;
  page.height = scanHeight;
  page.pixels.assign(static_cast<size_t>(scanWidth) * scanHeight, backing);
  const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const double pcx = pageWidth / 2.0, pcy = pageHeight / 2.0, scx = scanWidth / 2.0, scy = scanHeight / 2.0;
  const double pts[4][2] = {{0, 0}, {double(pageWidth), 0}, {0, double(pageHeight)}, {double(pageWidth), double(pageHeight)}};
  for (int i = 0; i < 4; ++i) {
    const double dx = pts[i][0] - pcx, dy = pts[i][1] - pcy;
    page.corners[i][0] = scx + dx * c - dy * s;
    page.corners[i][1] = scy + dx * s + dy * c;
  }
  for (int32_t y = 0; y < scanHeight; ++y) {
    for (int32_t x = 0; x < scanWidth; ++x) {
      const double dx = x + 0.5 - scx, dy = y + 0.5 - scy;
      const double u = pcx + dx * c + dy * s, v = pcy - dx * s + dy * c;
      if (u < 0 || v < 0 || u >= pageWidth || v >= pageHeight) continue;
      page.pixels[static_cast<size_t>(y) * scanWidth + x] = UprightPageValue(u, v);
    }
  }
  return page;
}

}  // namespace km::test
