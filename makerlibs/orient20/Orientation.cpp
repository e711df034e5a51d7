// The text direction of a 1-bit page. Lines of text leave empty lines of pixels between them
// across the page, and hardly an empty column (a column crosses every line of text), so the
// emptier profile tells whether the text runs across or down. Inside each line of text the
// letters' common body is the densest band; more ink above it (ascenders, capitals) than below
// it (descenders) tells which way is up.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/interfaces/orient20.h"
#include "platform/modules.h"

namespace {

using km::orient20::DirectionRecord;

struct Profile {
  std::vector<int64_t> ink;
  int32_t first = -1, last = -1;  // the inked range
};

void Bounds(Profile& p) {
  p.first = p.last = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(p.ink.size()); ++i) {
    if (p.ink[static_cast<size_t>(i)] > 0) {
      if (p.first < 0) p.first = i;
      p.last = i;
    }
  }
}

// Share of the entries of the inked range that hold (almost) no ink.
double EmptyShare(const Profile& p, int64_t crossing) {
  if (p.first < 0) return 0.0;
  const int64_t small = std::max<int64_t>(0, crossing / 400);
  int32_t empty = 0;
  for (int32_t i = p.first; i <= p.last; ++i) empty += p.ink[static_cast<size_t>(i)] <= small ? 1 : 0;
  return static_cast<double>(empty) / (p.last - p.first + 1);
}

// Ink before and after the body of every line of text along the profile.
void AboveBelow(const Profile& p, int64_t crossing, int64_t& before, int64_t& after) {
  before = after = 0;
  const int64_t small = std::max<int64_t>(0, crossing / 400);
  int32_t i = p.first;
  while (i >= 0 && i <= p.last) {
    while (i <= p.last && p.ink[static_cast<size_t>(i)] <= small) ++i;
    const int32_t a = i;
    while (i <= p.last && p.ink[static_cast<size_t>(i)] > small) ++i;
    const int32_t b = i - 1;
    if (b - a + 1 < 4) continue;
    int64_t peak = 0;
    for (int32_t k = a; k <= b; ++k) peak = std::max(peak, p.ink[static_cast<size_t>(k)]);
    int32_t top = a, bottom = b;
    while (p.ink[static_cast<size_t>(top)] * 2 < peak) ++top;
    while (p.ink[static_cast<size_t>(bottom)] * 2 < peak) --bottom;
    for (int32_t k = a; k < top; ++k) before += p.ink[static_cast<size_t>(k)];
    for (int32_t k = bottom + 1; k <= b; ++k) after += p.ink[static_cast<size_t>(k)];
  }
}

int32_t OcrRecognizeDirection(DirectionRecord* pRecord, int32_t* pDirection) {
  if (!pDirection) return -1;
  *pDirection = 0;
  if (!pRecord || !pRecord->pPixels || pRecord->lWidth <= 0 || pRecord->lHeight <= 0 ||
      static_cast<int64_t>(pRecord->lSync) * 8 < pRecord->lWidth) {
    return -1;
  }
  try {
    const int32_t w = pRecord->lWidth, h = pRecord->lHeight;
    Profile rows, columns;
    rows.ink.assign(static_cast<size_t>(h), 0);
    columns.ink.assign(static_cast<size_t>(w), 0);
    const int32_t bytes = (w + 7) / 8;
    for (int32_t y = 0; y < h; ++y) {
      const BYTE* line = pRecord->pPixels + static_cast<size_t>(y) * static_cast<size_t>(pRecord->lSync);
      int64_t n = 0;
      for (int32_t i = 0; i < bytes; ++i) {
        BYTE b = line[i];
        if (i == bytes - 1 && w % 8) b = static_cast<BYTE>(b & (0xFF << (8 - w % 8)));
        if (!b) continue;
        n += std::popcount(static_cast<unsigned>(b));
        for (int k = 0; k < 8; ++k)
          if (b & (0x80 >> k)) ++columns.ink[static_cast<size_t>(8 * i + k)];
      }
      rows.ink[static_cast<size_t>(y)] = n;
    }
    Bounds(rows);
    Bounds(columns);
    if (rows.first < 0) return -1;
    const double emptyRows = EmptyShare(rows, w);
    const double emptyColumns = EmptyShare(columns, h);
    if (std::max(emptyRows, emptyColumns) < 0.05 || std::abs(emptyRows - emptyColumns) < 0.05) return -1;
    const bool across = emptyRows > emptyColumns;
    int64_t before = 0, after = 0;
    AboveBelow(across ? rows : columns, across ? w : h, before, after);
    // A clear lead of one side.
    if (before * 10 <= after * 11 && after * 10 <= before * 11) return -1;
    if (across) {
      *pDirection = before > after ? km::orient20::kUpright : km::orient20::kUpsideDown;
    } else {
      // Turned clockwise, the tops of the letters point right: more ink after the body.
      *pDirection = after > before ? km::orient20::kTurnedClockwise : km::orient20::kTurnedAnticlockwise;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("OcrRecognizeDirection", &OcrRecognizeDirection))
