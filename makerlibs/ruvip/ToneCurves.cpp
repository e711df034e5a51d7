// Tone curves: building a curve from brightness and contrast, and applying three curves to 8-
// and 16-bit images.
#include "ToneCurves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ByteTable.h"

namespace km::ruvip {

int32_t BuildToneCurve(BYTE* pTable, int32_t lEntries, int32_t lParam, int32_t lBrightness, int32_t lContrast) {
  if (!pTable || lEntries < 2) throw BadFormat{};
  // The level is the low 16 bits, signed; the caller adds kGammaNegativeFlag for a negative page.
  // A negative level carries ones above its 16 bits, so the flag is what the sum holds beyond
  // the level, not its bit 16.
  const int32_t level = static_cast<int16_t>(lBrightness & 0xFFFF);
  const bool negative = lBrightness - level == kGammaNegativeFlag;
  const int32_t shift = negative ? -level : level;
  // Contrast 4 keeps the slope; each step above or below changes it by a quarter.
  double slope = 1.0 + (std::clamp(lContrast, 1, 16) - 4) * 0.25;
  if (lParam & kGammaTextEnhanced) {
    slope *= 1.5;
  } else if (lParam & kGammaTextEmphasis) {
    slope *= 1.25;
  }
  const double top = lEntries - 1;
  for (int32_t i = 0; i < lEntries; ++i) {
    const double v = i * 255.0 / top;
    const double out = 127.5 + (v - 127.5) * slope + shift;
    pTable[i] = static_cast<BYTE>(std::clamp(static_cast<int32_t>(std::lround(out)), 0, 255));
  }
  return 0;
}

namespace {

const BYTE* PlaneTable(const GammaParams& params, int32_t plane) {
  const BYTE* table = plane == 1 ? params.pGreen : plane == 2 ? params.pBlue : params.pRed;
  if (!table) throw BadFormat{};
  return table;
}

// What an 8-bit table does to a run: nothing (every entry its own index: the run is copied, or
// left where it is), or a lookup. The default brightness and contrast give the first.
bool IsIdentityTable(const BYTE* t) {
  for (int32_t i = 0; i < 256; ++i) {
    if (t[i] != i) return false;
  }
  return true;
}

// One run of samples through one table; identity only for an 8-bit run's identity table.
template <class Sample>
void MapLine(const Sample* in, BYTE* out, int32_t count, const BYTE* t, uint32_t mask, bool identity) {
  if constexpr (sizeof(Sample) == 1) {
    if (identity) {
      if (in != out && count > 0) std::memmove(out, in, static_cast<size_t>(count));
    } else {
      MapBytes(in, out, static_cast<size_t>(count), t);  // 8 bits: the mask keeps every value
    }
  } else {
    for (int32_t x = 0; x < count; ++x) out[x] = t[in[x] & mask];
  }
}

// The three tables of a curve set, and what the 8-bit lookup can spare: each table's identity,
// and whether red, green and blue are one table (a colour line is then one run).
struct CurveTables {
  const BYTE* plane[3];
  bool identity[3] = {false, false, false};
  bool oneTable = false;
};

template <class Sample>
CurveTables TablesOf(const GammaParams& params, int32_t spp) {
  CurveTables t{{PlaneTable(params, 0), nullptr, nullptr}};
  if (spp == 3) {
    t.plane[1] = PlaneTable(params, 1);
    t.plane[2] = PlaneTable(params, 2);
  }
  if constexpr (sizeof(Sample) == 1) {
    for (int32_t p = 0; p < spp; ++p) t.identity[p] = IsIdentityTable(t.plane[p]);
    t.oneTable = spp == 1 || ((t.plane[1] == t.plane[0] || std::memcmp(t.plane[1], t.plane[0], 256) == 0) &&
                              (t.plane[2] == t.plane[0] || std::memcmp(t.plane[2], t.plane[0], 256) == 0));
  }
  return t;
}

// One line of pixel-order samples through the three tables in turn (or the red one for grey).
template <class Sample>
void MapInterleaved(const Sample* in, BYTE* out, int32_t width, int32_t spp, const CurveTables& t, uint32_t mask) {
  if (spp == 1 || t.oneTable) {
    MapLine(in, out, width * spp, t.plane[0], mask, t.identity[0]);
    return;
  }
  const BYTE* r = t.plane[0];
  const BYTE* g = t.plane[1];
  const BYTE* b = t.plane[2];
  for (int32_t x = 0; x < width; ++x) {
    out[3 * x] = r[in[3 * x] & mask];
    out[3 * x + 1] = g[in[3 * x + 1] & mask];
    out[3 * x + 2] = b[in[3 * x + 2] & mask];
  }
}

// Source and destination may share their buffer: each destination byte lies at or before the
// source sample it comes from, and lines are done top to bottom.
template <class Sample>
int32_t ApplyCurves(IMAGEINFOHEADER& dst, const IMAGEINFOHEADER& src, const GammaParams& params, uint32_t mask) {
  if (!dst.lpBuffer || !src.lpBuffer || dst.lWidth != src.lWidth || dst.lSpp != src.lSpp || dst.lBps != 8 ||
      (src.lSpp != 1 && src.lSpp != 3) || dst.lHeight < src.lHeight || src.lHeight < 0) {
    throw BadFormat{};
  }
  const bool planar = src.lSpp == 3 && src.lRGBOrder == 1;
  if (planar && dst.lRGBOrder != 1) throw BadFormat{};
  const int32_t planes = planar ? 3 : 1;
  const int32_t lineSamples = planar ? src.lWidth : src.lWidth * src.lSpp;
  const int64_t srcNeed = static_cast<int64_t>(lineSamples) * static_cast<int64_t>(sizeof(Sample));
  if (src.lSync < srcNeed || dst.lSync < lineSamples) throw BadFormat{};
  if (dst.lpBuffer == src.lpBuffer && dst.lSync > src.lSync) throw BadFormat{};
  if (static_cast<int64_t>(src.dwBufferSize) < static_cast<int64_t>(src.lSync) * planes * src.lHeight ||
      static_cast<int64_t>(dst.dwBufferSize) < static_cast<int64_t>(dst.lSync) * planes * src.lHeight) {
    throw BadFormat{};
  }
  if (src.lHeight == 0) return 0;
  const CurveTables tables = TablesOf<Sample>(params, src.lSpp);
  for (int32_t y = 0; y < src.lHeight; ++y) {
    for (int32_t p = 0; p < planes; ++p) {
      const auto* in = reinterpret_cast<const Sample*>(src.lpBuffer + (static_cast<size_t>(y) * planes + p) *
                                                                          static_cast<size_t>(src.lSync));
      BYTE* out = dst.lpBuffer + (static_cast<size_t>(y) * planes + p) * static_cast<size_t>(dst.lSync);
      if (planar) {
        MapLine(in, out, lineSamples, tables.plane[p], mask, tables.identity[p]);
      } else {
        MapInterleaved(in, out, src.lWidth, src.lSpp, tables, mask);
      }
    }
  }
  return src.lHeight;
}

}  // namespace

int32_t ApplyToneCurves8(IMAGEINFOHEADER& dst, const IMAGEINFOHEADER& src, const GammaParams& params) {
  if (src.lBps != 8 || params.lEntries != 256) throw BadFormat{};
  return ApplyCurves<BYTE>(dst, src, params, 0xFF);
}

int32_t ApplyToneCurves16(IMAGEINFOHEADER& dst, const IMAGEINFOHEADER& src, const GammaParams& params) {
  if (src.lBps != 16 || (params.lEntries != 4096 && params.lEntries != 65536)) throw BadFormat{};
  return ApplyCurves<uint16_t>(dst, src, params, static_cast<uint32_t>(params.lEntries - 1));
}

}  // namespace km::ruvip
