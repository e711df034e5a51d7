// The bilinear mapping of the rotation library. Along one destination line the source position
// moves by a constant step (the quadrilateral's edges are straight), so each line is walked in
// 16.16 fixed point; pixels whose four neighbours lie inside the source take the plain path.
#include "QuadMapping.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

template <int Ch>
void MapLines(const Plane& src, Plane& dst, const Quad& q, int32_t rectWidth, int32_t rectHeight, int32_t outWidth,
              int32_t outHeight) {
  const ptrdiff_t stride = src.lineBytes;
  const uint32_t innerX = static_cast<uint32_t>(src.width - 1);
  const uint32_t innerY = static_cast<uint32_t>(src.height - 1);
  for (int32_t v = 0; v < outHeight; ++v) {
    const double t = (v + 0.5) / rectHeight;
    // The line's ends on the left and right edges; its pixel centres between them.
    const double ax = q.leftTop.x + (q.leftBottom.x - q.leftTop.x) * t;
    const double ay = q.leftTop.y + (q.leftBottom.y - q.leftTop.y) * t;
    const double bx = q.rightTop.x + (q.rightBottom.x - q.rightTop.x) * t;
    const double by = q.rightTop.y + (q.rightBottom.y - q.rightTop.y) * t;
    const double stepX = (bx - ax) / rectWidth, stepY = (by - ay) / rectWidth;
    int64_t sx = std::llround((ax + stepX * 0.5 - 0.5) * kOne);
    int64_t sy = std::llround((ay + stepY * 0.5 - 0.5) * kOne);
    const int64_t dx = std::llround(stepX * kOne), dy = std::llround(stepY * kOne);
    uint8_t* out = dst.pixels + static_cast<ptrdiff_t>(v) * dst.lineBytes;
    for (int32_t u = 0; u < outWidth; ++u, sx += dx, sy += dy, out += Ch) {
      if (sx >= 0 && sy >= 0 && static_cast<uint64_t>(sx >> 16) < innerX && static_cast<uint64_t>(sy >> 16) < innerY) {
        Interior<Ch>(src.pixels, stride, sx, sy, out);
      } else {
        Border<Ch>(src, sx, sy, out);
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
