#include "devsim/PunchHoles.h"

#include <algorithm>
#include <cmath>

#include "devsim/PageGenerator.h"

namespace km::devsim {

namespace {

// Calls span(y, from, to) for each line of a disc on a raster w x h: the samples [from, to).
template <class Span>
void DiscSpans(int32_t w, int32_t h, double cx, double cy, double radius, Span span) {
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(cy - radius)));
  const int32_t y1 = std::min(h - 1, static_cast<int32_t>(std::ceil(cy + radius)));
  for (int32_t y = y0; y <= y1; ++y) {
    const double dy = y + 0.5 - cy;
    if (dy * dy > radius * radius) continue;
    const double half = std::sqrt(radius * radius - dy * dy);
    const int32_t from = std::clamp(static_cast<int32_t>(std::lround(cx - half)), 0, w);
    const int32_t to = std::clamp(static_cast<int32_t>(std::lround(cx + half)), from, w);
    span(y, from, to);
  }
}

}  // namespace

void PunchHoles(Image& page, int32_t quarters) {
  quarters = ((quarters % 4) + 4) % 4;
  // The sheet upright: the raster turned back.
  const bool across = quarters % 2 != 0;
  const int32_t w = across ? page.height : page.width, h = across ? page.width : page.height;
  const double mm = page.dpi / 25.4;
  const size_t channels = static_cast<size_t>(page.channels);
  // Where a sample of the upright sheet lies on the raster (as TurnClockwise moves it).
  auto put = [&](int32_t x, int32_t y) {
    const int32_t rx = quarters == 0 ? x : quarters == 1 ? h - 1 - y : quarters == 2 ? w - 1 - x : y;
    const int32_t ry = quarters == 0 ? y : quarters == 1 ? x : quarters == 2 ? h - 1 - y : w - 1 - x;
    uint8_t* at = page.Row(ry) + static_cast<size_t>(rx) * channels;
    std::fill(at, at + channels, kHoleShade);
  };
  for (const double cy : {h / 2.0 - 40 * mm, h / 2.0 + 40 * mm}) {
    DiscSpans(w, h, 12 * mm, cy, 3 * mm, [&](int32_t y, int32_t from, int32_t to) {
      if (quarters == 0) {
        uint8_t* row = page.Row(y);
        std::fill(row + static_cast<size_t>(from) * channels, row + static_cast<size_t>(to) * channels, kHoleShade);
        return;
      }
      for (int32_t x = from; x < to; ++x) put(x, y);
    });
  }
}

int32_t OtherSideQuarters(int32_t quarters) {
  quarters = ((quarters % 4) + 4) % 4;
  // The holes lie symmetric about the middle of the punched edge: mirrored from left to right,
  // holes at a side edge go to the other side edge (half a turn), those at the top or the bottom
  // stay where they are.
  return quarters % 2 == 0 ? (quarters + 2) % 4 : quarters;
}

bool IsPunched(const PageSource& source) { return source.hostPath.empty() && source.recipe.kind == PageKind::Holes; }

}  // namespace km::devsim
