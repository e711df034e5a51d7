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
// goes in blocks of a fixed number of columns in which the height crosses at most two source
// lines (a small skew crosses one every dozen columns or more): the columns where it crosses are
// walked along the line, and each byte picks its pair of lines by two masks cut from a table at
// those columns, with no branch. Steeper lines walk the runs in which the two lines stay the
// same. The second pass walks the runs in which the two neighbours stay the same (hundreds of
// pixels for a small skew).
//
// The line loops (QuadMappingLines.inc) are built twice on x86-64: for the baseline and for AVX2,
// whose 32-byte registers take a block of 32 columns at once; the mapping picks the second when
// the processor has it. Both give the same bytes.
#include "QuadMapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/target_avx2.h"

namespace km::imgspin {

namespace {

double Length(const Corner& a, const Corner& b) { return std::hypot(b.x - a.x, b.y - a.y); }

namespace baseline {
#include "QuadMappingLines.inc"
}  // namespace baseline

#if KM_TARGET_AVX2
KM_TARGET_AVX2_BEGIN
namespace avx2 {
#include "QuadMappingLines.inc"
}  // namespace avx2
KM_TARGET_AVX2_END
#endif

template <int Ch>
void MapLines(const Plane& src, Plane& dst, const Quad& q, int32_t rectWidth, int32_t rectHeight, int32_t outWidth,
              int32_t outHeight) {
#if KM_TARGET_AVX2
  static const bool bAvx2 = __builtin_cpu_supports("avx2");
  if (bAvx2) {
    avx2::MapLines<Ch>(src, dst, q, rectWidth, rectHeight, outWidth, outHeight);
    return;
  }
#endif
  baseline::MapLines<Ch>(src, dst, q, rectWidth, rectHeight, outWidth, outHeight);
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
