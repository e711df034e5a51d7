#include "devsim/PunchHoles.h"

#include <algorithm>
#include <cmath>

#include "devsim/PageGenerator.h"

namespace km::devsim {

namespace {

void FillDisc(Image& img, double cx, double cy, double radius) {
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(cy - radius)));
  const int32_t y1 = std::min(img.height - 1, static_cast<int32_t>(std::ceil(cy + radius)));
  for (int32_t y = y0; y <= y1; ++y) {
    const double dy = y + 0.5 - cy;
    if (dy * dy > radius * radius) continue;
    const double half = std::sqrt(radius * radius - dy * dy);
    const int32_t from = std::clamp(static_cast<int32_t>(std::lround(cx - half)), 0, img.width);
    const int32_t to = std::clamp(static_cast<int32_t>(std::lround(cx + half)), from, img.width);
    uint8_t* row = img.Row(y);
    std::fill(row + static_cast<size_t>(from) * static_cast<size_t>(img.channels),
              row + static_cast<size_t>(to) * static_cast<size_t>(img.channels), kHoleShade);
  }
}

}  // namespace

void PunchHoles(Image& page) {
  const double mm = page.dpi / 25.4;
  FillDisc(page, 12 * mm, page.height / 2.0 - 40 * mm, 3 * mm);
  FillDisc(page, 12 * mm, page.height / 2.0 + 40 * mm, 3 * mm);
}

bool IsPunched(const PageSource& source) { return source.hostPath.empty() && source.recipe.kind == PageKind::Holes; }

}  // namespace km::devsim
