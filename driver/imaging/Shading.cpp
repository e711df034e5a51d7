// The shading object and its references.
#include "driver/imaging/Shading.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "classlib/DriverLog.h"
#include "kit/base/ZonCodes.h"
#include "platform/clones.h"

namespace {

template <class T>
T* NewOrThrow() {
  T* p = new (std::nothrow) T;
  if (!p) throw ZON_ERR_NOMEM;
  return p;
}

template <class F>
void Guard(F f) {
  try {
    f();
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }
}

int32_t ReadSample(const BYTE* p, int32_t bytes) {
  if (bytes == 1) return p[0];
  if (bytes == 2) return p[0] | (p[1] << 8);
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

unsigned AddressBits(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// ---- CShadingRef ----

void CShadingRef::Load(const BYTE* data, DWORD bytes) {
  if (!data) bytes = 0;
  Guard([&] { m_Line.assign(data, data + bytes); });
  ++m_uVersion;
  m_lSamples = static_cast<int32_t>(bytes / static_cast<DWORD>(m_lSampleBytes));
  Resample();
}

void CShadingRef::Fill(BYTE value, DWORD bytes) {
  Guard([&] { m_Line.assign(bytes, value); });
  ++m_uVersion;
  m_lSamples = static_cast<int32_t>(bytes / static_cast<DWORD>(m_lSampleBytes));
}

void CShadingRef::Resample() {
  if (m_Line.empty() || m_lSampleBytes == 4 || m_lRatioNum <= 0 || m_lRatioDen <= 0) return;
  const int32_t g = std::gcd(m_lRatioNum, m_lRatioDen);
  const int32_t num = m_lRatioNum / g;
  const int32_t den = m_lRatioDen / g;
  const size_t sb = static_cast<size_t>(m_lSampleBytes);
  const int32_t total = static_cast<int32_t>(m_Line.size() / sb);
  BYTE* p = m_Line.data();
  int32_t kept = 0;
  if (num == 1 && den > 1) {
    for (int32_t k = 0; static_cast<int64_t>(k) * den < total; ++k) {
      std::memmove(p + kept * sb, p + static_cast<size_t>(k) * den * sb, sb);
      ++kept;
    }
  } else if (num == 2 && den == 1) {
    // Twice the reference's resolution: the two samples of each group of one are the same
    // sample, so every reference sample serves two image positions. That is twice the samples
    // the line came with, which the line could not hold in place: it grows to them, filled from
    // its end so that no sample is read after it was overwritten.
    Guard([&] { m_Line.resize(2 * m_Line.size()); });
    p = m_Line.data();
    for (int32_t k = total - 1; k >= 0; --k) {
      std::memmove(p + (2 * static_cast<size_t>(k) + 1) * sb, p + static_cast<size_t>(k) * sb, sb);
      std::memmove(p + 2 * static_cast<size_t>(k) * sb, p + static_cast<size_t>(k) * sb, sb);
    }
    kept = 2 * total;
  } else if (num == 2) {
    for (int32_t group = 0;; group += den) {
      if (group >= total) break;
      std::memmove(p + kept * sb, p + group * sb, sb);
      ++kept;
      if (group + den / 2 >= total) break;
      std::memmove(p + kept * sb, p + (group + den / 2) * sb, sb);
      ++kept;
    }
  } else {
    return;
  }
  m_lSamples = kept;
}

BYTE* CShadingRef::GetLine(int32_t index) {
  if (m_Line.empty() || index < 0) return nullptr;
  const size_t at = static_cast<size_t>(index) * static_cast<size_t>(m_lSampleBytes);
  return at < m_Line.size() ? m_Line.data() + at : nullptr;
}

void CShadingRef::MakeGainTable(int32_t lMax) {
  const int32_t n = lMax > 1023 ? 4096 : 256;
  Guard([&] { m_Gain.assign(static_cast<size_t>(n), 0); });
  const int64_t top = static_cast<int64_t>(lMax) * n;
  for (int32_t i = 1; i < n; ++i) m_Gain[static_cast<size_t>(i)] = static_cast<int32_t>((top + i - 1) / i);
}

// ---- CShading ----

CShading::CShading(int32_t lWhiteMax, int32_t lRedMax, int32_t lGreenMax, int32_t lBlueMax) {
  try {
    m_pBlack = NewOrThrow<CShadingRef>();
    const int32_t maxima[4] = {lWhiteMax, lRedMax, lGreenMax, lBlueMax};
    CShadingRef** refs[4] = {&m_pWhite, &m_pRed, &m_pGreen, &m_pBlue};
    for (int i = 0; i < 4; ++i) {
      if (maxima[i] == 0) continue;
      *refs[i] = NewOrThrow<CShadingRef>();
      (*refs[i])->MakeGainTable(maxima[i]);
    }
  } catch (...) {
    delete m_pBlack;
    delete m_pWhite;
    delete m_pRed;
    delete m_pGreen;
    delete m_pBlue;
    throw;
  }
}

CShading::~CShading() {
  const struct {
    CShadingRef* p;
    const char* name;
  } refs[] = {{m_pBlack, "m_pBlack"}, {m_pWhite, "m_pWhite"}, {m_pRed, "m_pRed"}, {m_pGreen, "m_pGreen"},
              {m_pBlue, "m_pBlue"}};
  for (const auto& ref : refs) {
    if (!ref.p) continue;
    LogPrintf("Shading(%d) : delete %s 0x%08x", __LINE__, ref.name, AddressBits(ref.p));
    delete ref.p;
  }
}

bool CShading::Setup(int32_t lXOffset, int32_t lWidth, int32_t lStride, int32_t lBits, int32_t lSamples,
                     int32_t lRatioNum, int32_t lRatioDen) {
  m_lXOffset = lXOffset;
  m_lWidth = lWidth;
  m_lStride = lStride;
  m_lBits = lBits;
  m_lSamples = lSamples;
  m_lRatioNum = lRatioNum;
  m_lRatioDen = lRatioDen;
  const int32_t sampleBytes = lBits == 8 ? 1 : (lBits == 12 || lBits == 16) ? 2 : lBits == 32 ? 4 : 1;
  for (CShadingRef* p : {m_pBlack, m_pWhite, m_pRed, m_pGreen, m_pBlue}) {
    if (!p) continue;
    p->SetRatio(lRatioNum, lRatioDen);
    p->SetSampleBytes(sampleBytes);
  }
  bool bKnown = true;
  if (lSamples == 1 && lBits == 8) {
    m_Routine = Routine::Grey8;
  } else if (lSamples == 1 && lBits == 12) {
    m_Routine = Routine::Bits12;
  } else if (lSamples == 1 && lBits == 16) {
    m_Routine = Routine::Bits16;
  } else if (lSamples == 3 && lBits == 8) {
    m_Routine = Routine::Colour8;
  } else {
    m_Routine = Routine::None;
    bKnown = (lSamples == 1 && lBits == 32) || (lSamples == 3 && (lBits == 16 || lBits == 32));
  }
  return bKnown;
}

namespace {

// The black level, the white range and its gain per position, for the positions both lines
// cover; levels holds the three rows one after another. Returns their count.
int32_t PrepareLevels(CShadingRef& black, CShadingRef& white, int32_t width, int32_t mask, std::vector<int32_t>& levels) {
  const int32_t n = std::max(0, std::min({width, black.GetSamples(), white.GetSamples()}));
  const std::vector<int32_t>& gain = white.GainTable();
  const int32_t last = static_cast<int32_t>(gain.size()) - 1;
  levels.assign(static_cast<size_t>(3) * static_cast<size_t>(n), 0);
  for (int32_t x = 0; x < n; ++x) {
    // The black sample is read as the white one is: its 12 significant bits alone. A black line
    // with bits above them (a 16-bit reference as the scanner sent it) would otherwise stand
    // above every sample and make the whole line black.
    const int32_t b = ReadSample(black.GetLine(x), black.SampleBytes()) & mask;
    const int32_t w = ReadSample(white.GetLine(x), white.SampleBytes()) & mask;
    const int32_t r = std::max(w - b, 0);
    levels[static_cast<size_t>(x)] = b;
    levels[static_cast<size_t>(n + x)] = r;
    // A range past the table (a maximum too small for the data) takes the last entry.
    levels[static_cast<size_t>(2 * n + x)] = r > 0 ? gain[static_cast<size_t>(std::min(r, last))] : 0;
  }
  return n;
}

}  // namespace

const CShading::Levels* CShading::LevelsOf(int slot, CShadingRef* pWhite, int32_t mask) {
  if (!pWhite || !m_pBlack || !pWhite->GetLine(0) || !m_pBlack->GetLine(0) || pWhite->GainTable().empty()) {
    return nullptr;
  }
  Levels& cache = m_Levels[slot];
  if (cache.blackVersion != m_pBlack->Version() || cache.whiteVersion != pWhite->Version() ||
      cache.width != m_lWidth || cache.mask != mask) {
    cache.count = PrepareLevels(*m_pBlack, *pWhite, m_lWidth, mask, cache.values);
    if (mask == 0xFF) {
      const size_t n = static_cast<size_t>(cache.count);
      try {
        cache.black8.resize(n);
        cache.range8.resize(n);
        cache.gain16.resize(n);
      } catch (const std::bad_alloc&) {
        throw ZON_ERR_NOMEM;
      }
      for (size_t x = 0; x < n; ++x) {
        cache.black8[x] = static_cast<uint8_t>(cache.values[x]);
        cache.range8[x] = static_cast<uint8_t>(cache.values[n + x]);
        cache.gain16[x] = static_cast<uint16_t>(std::min(cache.values[2 * n + x], 65535));
      }
    }
    cache.blackVersion = m_pBlack->Version();
    cache.whiteVersion = pWhite->Version();
    cache.width = m_lWidth;
    cache.mask = mask;
  }
  return &cache;
}

namespace {

// The 8-bit rule over n samples: (v x K) / 256 as the high half of (v x 256) x K, 16-bit lanes
// throughout.
KM_CLONES("arch=x86-64-v4", "avx2", "default")
void ShadePlane8(BYTE* __restrict line, const uint8_t* __restrict b, const uint8_t* __restrict r,
                 const uint16_t* __restrict k, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const uint16_t p = line[x];
    const uint16_t v = p > b[x] ? static_cast<uint16_t>(p - b[x]) : 0;
    const uint16_t scaled = static_cast<uint16_t>((static_cast<uint32_t>(static_cast<uint16_t>(v << 8)) * k[x]) >> 16);
    const uint16_t out = scaled < 255 ? scaled : 255;
    line[x] = static_cast<BYTE>(v < r[x] ? out : 255);
  }
}

// The 12-bit rule over n samples of 16 bits.
KM_CLONES("arch=x86-64-v4", "avx2", "default")
void ShadeLine16(WORD* __restrict line, const int32_t* __restrict b, const int32_t* __restrict r,
                 const int32_t* __restrict k, int32_t round, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const int32_t v = std::max((line[x] & 0xFFF) - b[x], 0);
    // The product is formed for every sample, also one at or above its white level, whose result
    // is not used: taken at most at the range, it stays within 32 bits (range x K is about
    // maximum x 4096) however small the range and large its gain.
    const int32_t out = std::min((std::min(v, r[x]) * k[x] + round) >> 12, 4095);
    line[x] = static_cast<WORD>(v < r[x] ? out : 4095);
  }
}

}  // namespace

void CShading::Plane8(BYTE* __restrict line, const Levels& levels) {
  ShadePlane8(line, levels.black8.data(), levels.range8.data(), levels.gain16.data(), levels.count);
}

void CShading::Line16(WORD* line, const Levels& levels, bool bRounded) {
  const int32_t n = levels.count;
  const int32_t* b = levels.values.data();
  ShadeLine16(line, b, b + n, b + 2 * n, bRounded ? 2048 : 0, n);
}

void CShading::Correct(BYTE* pBuffer, DWORD dwBytes, int32_t) {
  if (!pBuffer || m_lStride <= 0 || m_Routine == Routine::None) return;
  const bool colour = m_Routine == Routine::Colour8;
  const DWORD lineBytes = static_cast<DWORD>(m_lStride) * (colour ? 3u : 1u);
  const DWORD lines = dwBytes / lineBytes;
  const bool wide = m_Routine == Routine::Bits12 || m_Routine == Routine::Bits16;
  const Levels* planes[3] = {};
  if (colour) {
    planes[0] = LevelsOf(1, m_pRed, 0xFF);
    planes[1] = LevelsOf(2, m_pGreen, 0xFF);
    planes[2] = LevelsOf(3, m_pBlue, 0xFF);
  } else {
    planes[0] = LevelsOf(0, m_pWhite, wide ? 0xFFF : 0xFF);
  }
  // 16-bit lines must hold the width's samples.
  if (wide && planes[0] && planes[0]->count * 2 > m_lStride) return;
  for (DWORD y = 0; y < lines; ++y) {
    BYTE* line = pBuffer + static_cast<size_t>(y) * lineBytes;
    if (wide) {
      if (planes[0]) Line16(reinterpret_cast<WORD*>(line), *planes[0], m_Routine == Routine::Bits16);
      continue;
    }
    for (int p = 0; p < (colour ? 3 : 1); ++p) {
      if (planes[p] && planes[p]->count <= m_lStride) Plane8(line + static_cast<size_t>(p) * m_lStride, *planes[p]);
    }
  }
}
