// The text direction of a 1-bit page in its normal polarity (a set bit white, ink a clear bit),
// from the shape of its lines of print.
//
// The page is cut into strips about an inch wide, both ways: strips down the page, in which the
// ink of each row is counted, and bands across it, in which the ink of each column is counted. A
// strip is narrow enough that a slightly skewed line of text still leaves empty rows between it
// and the next one. Lines of text running across leave empty rows between them in the strips
// down the page, and hardly an empty column in the bands (a column crosses every line); text
// running down the page does the opposite. The profiles with the larger share of empty entries
// tell which way the lines run.
//
// Inside each line the letters' common body (the x-height) is its dense part. Print has more
// ink beside the body on the side the letters' tops point to than on the other: ascenders
// (b d f h k l t), capitals and the dots of i and j above it, against the fewer descenders
// (g j p q y) below it. The side with a clear lead is up.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/interfaces/orient20.h"
#include "platform/modules.h"

namespace {

using km::orient20::DirectionRecord;

// The 8 pixels of a byte of a 1-bit line as 8 bytes of 0 or 1, leftmost first.
constexpr std::array<uint64_t, 256> kOrientUnpack = [] {
  std::array<uint64_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    uint64_t v = 0;
    for (unsigned k = 0; k < 8; ++k) v |= static_cast<uint64_t>((b >> (7 - k)) & 1u) << (8 * k);
    t[b] = v;
  }
  return t;
}();
static_assert(std::endian::native == std::endian::little, "the unpack table is laid out for little-endian bytes");

// Ink counts along one axis in each strip across the other: counts[strip * length + i].
struct StripProfiles {
  int32_t strips = 0;
  int32_t length = 0;   // entries along the axis
  int32_t breadth = 0;  // pixels across a strip
  int32_t extent = 0;   // pixels across all the strips (the last one may be narrower)
  std::vector<uint32_t> counts;

  const uint32_t* Strip(int32_t s) const { return counts.data() + static_cast<size_t>(s) * static_cast<size_t>(length); }
  int32_t BreadthOf(int32_t s) const { return std::min(breadth, extent - s * breadth); }
};

// What the lines of one set of profiles show.
struct LineEvidence {
  double emptyShare = 0.0;  // the share of empty entries inside each strip's inked range, by ink
  int64_t before = 0;       // ink before the bodies of the lines (above them, or left of them)
  int64_t after = 0;        // ink after them
  int32_t lines = 0;
};

// The profiles of both hypotheses in one pass over the page: rows per strip down the page, and
// columns per band across it.
void BuildProfiles(const DirectionRecord& r, int32_t stripPixels, StripProfiles& rows, StripProfiles& columns) {
  const int32_t w = r.lWidth, h = r.lHeight;
  rows.breadth = columns.breadth = stripPixels;
  rows.extent = w;
  columns.extent = h;
  rows.length = h;
  rows.strips = (w + stripPixels - 1) / stripPixels;
  columns.length = w;
  columns.strips = (h + stripPixels - 1) / stripPixels;
  rows.counts.assign(static_cast<size_t>(rows.strips) * static_cast<size_t>(h), 0);
  columns.counts.assign(static_cast<size_t>(columns.strips) * static_cast<size_t>(w), 0);

  const int32_t bytes = (w + 7) / 8;
  std::vector<uint8_t> unpacked(static_cast<size_t>(bytes) * 8);
  uint8_t* u = unpacked.data();
  const uint8_t lastMask = static_cast<uint8_t>(w % 8 ? 0xFF << (8 - w % 8) : 0xFF);
  for (int32_t y = 0; y < h; ++y) {
    const BYTE* line = r.pPixels + static_cast<size_t>(y) * static_cast<size_t>(r.lSync);
    for (int32_t i = 0; i < bytes; ++i) {
      // Ink is a clear bit; the bits past the last pixel are none.
      const auto ink = static_cast<uint8_t>(~line[i]);
      const uint8_t b = i == bytes - 1 ? static_cast<uint8_t>(ink & lastMask) : ink;
      std::memcpy(u + 8 * static_cast<size_t>(i), &kOrientUnpack[b], 8);
    }
    // The row's ink in each strip down the page.
    for (int32_t s = 0; s < rows.strips; ++s) {
      const int32_t x0 = s * stripPixels, x1 = std::min(w, x0 + stripPixels);
      uint32_t n = 0;
      for (int32_t x = x0; x < x1; ++x) n += u[x];
      rows.counts[static_cast<size_t>(s) * static_cast<size_t>(h) + static_cast<size_t>(y)] = n;
    }
    // The row's pixels into its band's column counts.
    uint32_t* band = columns.counts.data() + static_cast<size_t>(y / stripPixels) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w; ++x) band[x] += u[x];
  }
}

// The lines of text along each strip's profile: runs of entries with ink, of a height print can
// have at this resolution, each with its body (from the first to the last entry with at least a
// quarter of the line's densest: the letters' common body, where the thin strokes of ascenders
// and descenders fall short of that) and the ink before and after it.
LineEvidence ReadLines(const StripProfiles& p, int32_t resolution) {
  LineEvidence e;
  const int32_t shortest = std::max(4, resolution / 40);  // a line of print is at least 1/40 inch high
  const int32_t tallest = std::max(shortest + 1, resolution / 2);
  double emptyWeighted = 0.0;
  int64_t inkTotal = 0;
  for (int32_t s = 0; s < p.strips; ++s) {
    const uint32_t* c = p.Strip(s);
    const uint32_t small = static_cast<uint32_t>(p.breadth / 128);
    int32_t first = -1, last = -1, empty = 0;
    for (int32_t i = 0; i < p.length; ++i) {
      if (c[i] > small) {
        if (first < 0) first = i;
        last = i;
      }
    }
    if (first < 0) continue;
    int64_t ink = 0;
    for (int32_t i = first; i <= last; ++i) {
      empty += c[i] <= small ? 1 : 0;
      ink += c[i];
    }
    // Each strip's share weighs by its ink: a strip with a line or two of the page's edge says
    // little against one across its body of text.
    emptyWeighted += static_cast<double>(empty) / static_cast<double>(last - first + 1) * static_cast<double>(ink);
    inkTotal += ink;

    int32_t i = first;
    while (i <= last) {
      while (i <= last && c[i] <= small) ++i;
      const int32_t a = i;
      while (i <= last && c[i] > small) ++i;
      const int32_t b = i - 1;
      if (b < a || b - a + 1 < shortest || b - a + 1 > tallest) continue;
      uint32_t peak = 0;
      for (int32_t k = a; k <= b; ++k) peak = std::max(peak, c[k]);
      // Print leaves most of a line white: a run with a solid band across the strip is a
      // picture, a rule or a block of colour, not a line of letters.
      if (static_cast<int64_t>(peak) * 5 > static_cast<int64_t>(p.BreadthOf(s)) * 3) continue;
      int32_t top = a, bottom = b;
      while (c[top] * 4 < peak) ++top;
      while (c[bottom] * 4 < peak) --bottom;
      for (int32_t k = a; k < top; ++k) e.before += c[k];
      for (int32_t k = bottom + 1; k <= b; ++k) e.after += c[k];
      ++e.lines;
    }
  }
  e.emptyShare = inkTotal > 0 ? emptyWeighted / static_cast<double>(inkTotal) : 0.0;
  return e;
}

// Whether one side's ink leads the other's clearly: by a fifth.
bool Leads(int64_t more, int64_t less) { return more * 5 > less * 6; }

int32_t OcrRecognizeDirection(DirectionRecord* pRecord, int32_t* pDirection) {
  if (!pDirection) return -1;
  *pDirection = 0;
  if (!pRecord || !pRecord->pPixels || pRecord->lWidth <= 0 || pRecord->lHeight <= 0 ||
      static_cast<int64_t>(pRecord->lSync) * 8 < pRecord->lWidth) {
    return -1;
  }
  try {
    const int32_t resolution = pRecord->lXResolution > 0 ? pRecord->lXResolution : 300;
    const int32_t strip = std::max<int32_t>(64, resolution) / 8 * 8;  // about an inch, whole bytes
    StripProfiles rows, columns;
    BuildProfiles(*pRecord, strip, rows, columns);
    const LineEvidence across = ReadLines(rows, resolution);
    const LineEvidence down = ReadLines(columns, resolution);
    // The lines run the way whose profiles are the emptier, when that is clear.
    const bool bAcross = across.emptyShare > down.emptyShare;
    const LineEvidence& lines = bAcross ? across : down;
    const double other = bAcross ? down.emptyShare : across.emptyShare;
    if (lines.emptyShare < 0.05 || lines.emptyShare - other < 0.05 || lines.lines < 2) return -1;
    int32_t direction = 0;
    if (Leads(lines.before, lines.after)) {
      // Upright, or turned a quarter anticlockwise: the tops point left.
      direction = bAcross ? 0 : 270;
    } else if (Leads(lines.after, lines.before)) {
      // Upside down, or turned a quarter clockwise: the tops point right.
      direction = bAcross ? 180 : 90;
    } else {
      return -1;
    }
    *pDirection = direction;
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("OcrRecognizeDirection", &OcrRecognizeDirection))
