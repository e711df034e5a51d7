#include "support/PaperTruth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace pagetruth {
namespace {

uint8_t Luminance(const uint8_t* rgb) {
  return static_cast<uint8_t>((rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114) / 1000);
}

// Ink as 0/1 bytes.
struct InkMap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> v;
  uint8_t At(int32_t x, int32_t y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : v[static_cast<size_t>(y) * width + x];
  }
};

InkMap Ink(const Grey& g, uint8_t threshold = 128) {
  InkMap m{g.width, g.height, InkOf(g, threshold)};
  return m;
}

// Each f x f block is ink when any of its samples is.
InkMap Coarse(const InkMap& m, int32_t f) {
  InkMap c;
  c.width = (m.width + f - 1) / f;
  c.height = (m.height + f - 1) / f;
  c.v.assign(static_cast<size_t>(c.width) * c.height, 0);
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x)
      if (m.v[static_cast<size_t>(y) * m.width + x]) c.v[static_cast<size_t>(y / f) * c.width + x / f] = 1;
  return c;
}

struct Point {
  int32_t x, y;
};

// The ink samples of columns [x0, x1).
std::vector<Point> InkPoints(const InkMap& m, int32_t x0, int32_t x1) {
  std::vector<Point> points;
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = std::max(0, x0); x < std::min(m.width, x1); ++x)
      if (m.v[static_cast<size_t>(y) * m.width + x]) points.push_back({x, y});
  return points;
}

// An ink map's rows as bits, 64 columns to a word (bit k of word w is column 64 w + k).
struct InkBits {
  int32_t width = 0;
  int32_t height = 0;
  int32_t words = 0;
  std::vector<uint64_t> bits;

  const uint64_t* Row(int32_t y) const { return bits.data() + static_cast<size_t>(y) * words; }

  // The 64 columns from `x` on (any x: columns outside the map are empty).
  uint64_t From(int32_t y, int64_t x) const {
    const uint64_t* row = Row(y);
    const int64_t w = x >= 0 ? x / 64 : (x - 63) / 64;
    const int32_t shift = static_cast<int32_t>(x - w * 64);
    const auto word = [&](int64_t i) { return i >= 0 && i < words ? row[i] : uint64_t{0}; };
    const uint64_t low = word(w) >> shift;
    return shift == 0 ? low : low | word(w + 1) << (64 - shift);
  }
};

// The map's ink in columns [x0, x1), as bits.
InkBits BitsOf(const InkMap& m, int32_t x0, int32_t x1) {
  InkBits b{m.width, m.height, (m.width + 63) / 64, {}};
  b.bits.assign(static_cast<size_t>(b.words) * b.height, 0);
  x0 = std::max(0, x0), x1 = std::min(m.width, x1);
  for (int32_t y = 0; y < m.height; ++y) {
    const uint8_t* in = m.v.data() + static_cast<size_t>(y) * m.width;
    uint64_t* out = b.bits.data() + static_cast<size_t>(y) * b.words;
    int32_t x = x0;
    for (; x < x1 && x % 8 != 0; ++x) out[x / 64] |= static_cast<uint64_t>(in[x]) << (x % 64);
    // Eight 0/1 bytes at a time: the multiply gathers byte k's low bit into bit 56 + k.
    for (; x + 8 <= x1; x += 8) {
      uint64_t eight;
      std::memcpy(&eight, in + x, 8);
      out[x / 64] |= ((eight * 0x0102040810204080ULL) >> 56) << (x % 64);
    }
    for (; x < x1; ++x) out[x / 64] |= static_cast<uint64_t>(in[x]) << (x % 64);
  }
  return b;
}

// The bits set in both of `n` words of a and b. The processor's own bit count where it has one
// (a call into the compiler's runtime per word otherwise).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target_clones("popcnt", "default")))
#endif
int64_t CommonBits(const uint64_t* a, const uint64_t* b, int32_t n) {
  int64_t count = 0;
  for (int32_t i = 0; i < n; ++i) count += std::popcount(a[i] & b[i]);
  return count;
}

// The offset in [cx - r, cx + r] x [cy - r, cy + r] where the most truth ink meets page ink: the
// count of truth ink samples (x, y) whose page sample (x + dx, y + dy) is ink, over every offset.
// The page is shifted by each dx once, then each truth row is matched against the shifted rows
// a word at a time.
Point BestOffset(const InkBits& page, const InkBits& truth, Point centre, int32_t r) {
  // The truth's rows that hold ink, with the words that do.
  struct InkRow {
    int32_t y, first, last;
  };
  std::vector<InkRow> rows;
  for (int32_t y = 0; y < truth.height; ++y) {
    const uint64_t* row = truth.Row(y);
    int32_t first = 0, last = truth.words - 1;
    while (first <= last && row[first] == 0) ++first;
    while (last >= first && row[last] == 0) --last;
    if (first <= last) rows.push_back({y, first, last});
  }
  const int32_t side = 2 * r + 1;
  std::vector<int64_t> counts(static_cast<size_t>(side) * side, 0);
  std::vector<uint64_t> shifted(static_cast<size_t>(truth.words) * page.height);
  for (int32_t i = 0; i < side; ++i) {
    const int32_t dx = centre.x - r + i;
    // shifted row y, word w: the page's columns dx + 64 w onward of row y.
    for (int32_t y = 0; y < page.height; ++y)
      for (int32_t w = 0; w < truth.words; ++w)
        shifted[static_cast<size_t>(y) * truth.words + w] = page.From(y, dx + int64_t{64} * w);
    for (int32_t j = 0; j < side; ++j) {
      const int32_t dy = centre.y - r + j;
      int64_t n = 0;
      for (const InkRow& row : rows) {
        const int32_t py = row.y + dy;
        if (py < 0 || py >= page.height) continue;
        n += CommonBits(truth.Row(row.y) + row.first, shifted.data() + static_cast<size_t>(py) * truth.words + row.first,
                        row.last - row.first + 1);
      }
      counts[static_cast<size_t>(j) * side + i] = n;
    }
  }
  Point best = centre;
  int64_t most = -1;
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) {
      const int32_t dx = centre.x - r + i, dy = centre.y - r + j;
      const int64_t n = counts[static_cast<size_t>(j) * side + i];
      // Nearer offsets win ties, so a page that matches everywhere keeps the smallest shift.
      if (n > most || (n == most && std::abs(dx) + std::abs(dy) < std::abs(best.x) + std::abs(best.y))) {
        most = n;
        best = {dx, dy};
      }
    }
  return best;
}

// Square dilation by `r` samples (separable): each row ORed with itself shifted by up to r either
// way, then each row with the r rows above and below it.
InkMap Dilate(const InkMap& m, int32_t r) {
  if (r <= 0) return m;
  InkMap across = m, out = m;
  const int32_t w = m.width;
  const auto orInto = [](uint8_t* __restrict to, const uint8_t* __restrict from, int32_t n) {
    for (int32_t x = 0; x < n; ++x) to[x] |= from[x];
  };
  for (int32_t y = 0; y < m.height; ++y) {
    const uint8_t* in = m.v.data() + static_cast<size_t>(y) * w;
    uint8_t* row = across.v.data() + static_cast<size_t>(y) * w;
    for (int32_t k = 1; k <= std::min(r, w - 1); ++k) {
      orInto(row, in + k, w - k);
      orInto(row + k, in, w - k);
    }
  }
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t k = std::max(0, y - r); k <= std::min(m.height - 1, y + r); ++k)
      orInto(out.v.data() + static_cast<size_t>(y) * w, across.v.data() + static_cast<size_t>(k) * w, w);
  return out;
}

}  // namespace

Grey GreyOfPage(const km::tools::PageImage& page) {
  const km::tools::PageBytes eight = km::tools::ToEightBit(page);
  Grey g(static_cast<int32_t>(page.width), static_cast<int32_t>(page.height), 0xFF);
  if (page.samples == 3) {
    for (size_t i = 0; i < g.px.size(); ++i) g.px[i] = Luminance(eight.data() + 3 * i);
  } else {
    std::copy(eight.begin(), eight.begin() + static_cast<std::ptrdiff_t>(g.px.size()), g.px.begin());
  }
  return g;
}

Grey GreyOfFace(const km::devsim::Image& face) {
  Grey g(face.width, face.height, 0xFF);
  for (int32_t y = 0; y < face.height; ++y) {
    const uint8_t* row = face.Row(y);
    for (int32_t x = 0; x < face.width; ++x) g.At(x, y) = face.channels == 3 ? Luminance(row + 3 * x) : row[x];
  }
  return g;
}

void TurnPoint(const Frame& frame, double& x, double& y) {
  const double w = frame.width, h = frame.height, ox = x, oy = y;
  switch (frame.turn) {
    case 90: x = h - oy, y = ox; break;
    case 180: x = w - ox, y = h - oy; break;
    case 270: x = oy, y = w - ox; break;
    default: break;
  }
}

Grey Expected(const Grey& face, const Frame& frame) {
  Grey flat(frame.width, frame.height, 0xFF);
  for (int32_t y = 0; y < frame.height; ++y) {
    const int32_t fy = y - frame.paperY;
    if (fy < 0 || fy >= face.height) continue;
    for (int32_t x = 0; x < frame.width; ++x) {
      const int32_t fx = x - frame.paperX;
      if (fx >= 0 && fx < face.width) flat.At(x, y) = face.At(fx, fy);
    }
  }
  if (frame.turn == 0) return flat;
  const bool quarter = frame.turn == 90 || frame.turn == 270;
  Grey turned(quarter ? flat.height : flat.width, quarter ? flat.width : flat.height, 0xFF);
  // Each sample's centre turned as TurnPoint turns it, in whole samples.
  const int32_t w = flat.width, h = flat.height;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = flat.px.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      switch (frame.turn) {
        case 90: turned.At(h - 1 - y, x) = row[x]; break;
        case 180: turned.At(w - 1 - x, h - 1 - y) = row[x]; break;
        default: turned.At(y, w - 1 - x) = row[x]; break;  // 270
      }
    }
  }
  return turned;
}

std::vector<std::pair<double, double>> HoleCentres(const Grey& face, double dpi, int32_t quarters) {
  quarters = ((quarters % 4) + 4) % 4;
  const double mm = dpi / 25.4;
  // On the sheet upright (the face turned back), then where the turn puts them.
  const bool across = quarters % 2 != 0;
  const double w = across ? face.height : face.width, h = across ? face.width : face.height;
  std::vector<std::pair<double, double>> centres;
  for (const double y : {h / 2.0 - 40 * mm, h / 2.0 + 40 * mm}) {
    const double x = 12 * mm;
    switch (quarters) {
      case 0: centres.emplace_back(x, y); break;
      case 1: centres.emplace_back(h - y, x); break;
      case 2: centres.emplace_back(w - x, h - y); break;
      default: centres.emplace_back(y, w - x); break;
    }
  }
  return centres;
}

void ClearHoles(Grey& face, double dpi, int32_t quarters) {
  const double radius = 3.2 * dpi / 25.4;
  for (const auto& [x, y] : HoleCentres(face, dpi, quarters))
    for (int32_t py = 0; py < face.height; ++py)
      for (int32_t px = 0; px < face.width; ++px) {
        const double dx = px + 0.5 - x, dy = py + 0.5 - y;
        if (dx * dx + dy * dy <= radius * radius) face.At(px, py) = 0xFF;
      }
}

std::vector<uint8_t> InkOf(const Grey& grey, uint8_t threshold) {
  std::vector<uint8_t> ink(grey.px.size());
  for (size_t i = 0; i < ink.size(); ++i) ink[i] = grey.px[i] < threshold ? 1 : 0;
  return ink;
}

Alignment Align(const Grey& page, const Grey& truth, int32_t range) {
  Alignment a;
  const InkMap p = Ink(page), t = Ink(truth);
  constexpr int32_t kCoarse = 4;
  const InkMap pc = Coarse(p, kCoarse), tc = Coarse(t, kCoarse);
  const std::vector<Point> ink = InkPoints(t, 0, t.width);
  if (ink.empty() || std::none_of(p.v.begin(), p.v.end(), [](uint8_t v) { return v != 0; })) return a;
  const InkBits pageBits = BitsOf(p, 0, p.width);
  const Point coarse = BestOffset(BitsOf(pc, 0, pc.width), BitsOf(tc, 0, tc.width), {0, 0}, range / kCoarse + 1);
  const Point fine = BestOffset(pageBits, BitsOf(t, 0, t.width), {coarse.x * kCoarse, coarse.y * kCoarse}, kCoarse + 1);
  a.dx = fine.x;
  a.dy = fine.y;
  // The skew: how much lower the right third of the ink lies than its left third (thirds of
  // where the ink spans, not of the page: paper narrower than the page leaves part of it white).
  int32_t inkLeft = t.width, inkRight = 0;
  for (const Point& q : ink) inkLeft = std::min(inkLeft, q.x), inkRight = std::max(inkRight, q.x + 1);
  const int32_t third = (inkRight - inkLeft) / 3;
  const std::vector<Point> left = InkPoints(t, inkLeft, inkLeft + third),
                           right = InkPoints(t, inkRight - third, inkRight);
  if (left.size() < 100 || right.size() < 100) return a;
  const Point l = BestOffset(pageBits, BitsOf(t, inkLeft, inkLeft + third), fine, 8),
              r = BestOffset(pageBits, BitsOf(t, inkRight - third, inkRight), fine, 8);
  const auto centre = [](const std::vector<Point>& points) {
    double sum = 0;
    for (const Point& q : points) sum += q.x;
    return sum / static_cast<double>(points.size());
  };
  a.skewDegrees = std::atan2(static_cast<double>(r.y - l.y), centre(right) - centre(left)) * 180.0 / std::numbers::pi;
  a.found = true;
  return a;
}

InkMatch MatchInk(const Grey& page, const Grey& truth, int32_t dx, int32_t dy, int32_t tolerance) {
  InkMatch m;
  const InkMap p = Ink(page), t = Ink(truth);
  const InkMap near = Dilate(p, tolerance), nearTruth = Dilate(t, tolerance);
  int64_t missing = 0, extra = 0;
  for (int32_t y = 0; y < t.height; ++y)
    for (int32_t x = 0; x < t.width; ++x) {
      if (!t.v[static_cast<size_t>(y) * t.width + x]) continue;
      ++m.truthInk;
      missing += near.At(x + dx, y + dy) ? 0 : 1;
    }
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x)
      if (p.v[static_cast<size_t>(y) * p.width + x] && !nearTruth.At(x - dx, y - dy)) ++extra;
  const double all = static_cast<double>(std::max<int64_t>(m.truthInk, 1));
  m.missing = static_cast<double>(missing) / all;
  m.extra = static_cast<double>(extra) / all;
  return m;
}

double DarkPart(const Grey& grey, double cx, double cy, double radius, uint8_t threshold) {
  int64_t dark = 0, all = 0;
  for (int32_t y = static_cast<int32_t>(std::floor(cy - radius)); y <= static_cast<int32_t>(std::ceil(cy + radius)); ++y)
    for (int32_t x = static_cast<int32_t>(std::floor(cx - radius)); x <= static_cast<int32_t>(std::ceil(cx + radius));
         ++x) {
      const double ddx = x + 0.5 - cx, ddy = y + 0.5 - cy;
      if (ddx * ddx + ddy * ddy > radius * radius || x < 0 || y < 0 || x >= grey.width || y >= grey.height) continue;
      ++all;
      dark += grey.At(x, y) < threshold ? 1 : 0;
    }
  return all == 0 ? 0.0 : static_cast<double>(dark) / static_cast<double>(all);
}

double DarkPartOfBox(const Grey& grey, double x0, double y0, double x1, double y1, uint8_t threshold) {
  int64_t dark = 0, all = 0;
  for (int32_t y = std::max(0, static_cast<int32_t>(y0)); y < std::min(grey.height, static_cast<int32_t>(y1)); ++y)
    for (int32_t x = std::max(0, static_cast<int32_t>(x0)); x < std::min(grey.width, static_cast<int32_t>(x1)); ++x) {
      ++all;
      dark += grey.At(x, y) < threshold ? 1 : 0;
    }
  return all == 0 ? 0.0 : static_cast<double>(dark) / static_cast<double>(all);
}

double ColourPart(const km::tools::PageImage& page) {
  if (page.samples != 3 || page.width == 0 || page.height == 0) return 0.0;
  const km::tools::PageBytes rgb = km::tools::ToEightBit(page);
  int64_t colour = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const int hi = std::max({rgb[i], rgb[i + 1], rgb[i + 2]}), lo = std::min({rgb[i], rgb[i + 1], rgb[i + 2]});
    colour += hi - lo > 48 ? 1 : 0;
  }
  return static_cast<double>(colour) / (static_cast<double>(page.width) * page.height);
}

}  // namespace pagetruth
