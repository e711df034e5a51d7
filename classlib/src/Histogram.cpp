#include "classlib/Histogram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ImageFileWriter.h"
#include "classlib/ByteUtils.h"

namespace {

void CountBits(DWORD* counts, const BYTE* line, int64_t samples) {
  const DWORD ones = CountSetBits(line, static_cast<DWORD>(samples));
  counts[1] += ones;
  counts[0] += static_cast<DWORD>(samples) - ones;
}

// Counts of the byte values in four tables, so that runs of equal bytes do not wait on one
// another's increments; 8 bytes are read at a time.
struct ByteCounts {
  DWORD table[4][256] = {};

  void Add(const BYTE* line, int64_t samples) {
    int64_t i = 0;
    for (; i + 8 <= samples; i += 8) {
      uint64_t v;
      std::memcpy(&v, line + i, 8);
      ++table[0][v & 0xFF];
      ++table[1][(v >> 8) & 0xFF];
      ++table[2][(v >> 16) & 0xFF];
      ++table[3][(v >> 24) & 0xFF];
      ++table[0][(v >> 32) & 0xFF];
      ++table[1][(v >> 40) & 0xFF];
      ++table[2][(v >> 48) & 0xFF];
      ++table[3][v >> 56];
    }
    for (; i < samples; ++i) ++table[0][line[i]];
  }

  // Adds the counts into counts[value & mask] (sums wrap as the single counters would).
  void MergeInto(DWORD* counts, DWORD mask) const {
    for (DWORD v = 0; v < 256; ++v)
      counts[v & mask] += table[0][v] + table[1][v] + table[2][v] + table[3][v];
  }
};

void CountWords(DWORD* counts, DWORD mask, const BYTE* line, int64_t samples) {
  for (int64_t i = 0; i < samples; ++i) {
    WORD w;
    std::memcpy(&w, line + 2 * i, 2);
    ++counts[w & mask];
  }
}

// Scanner 12-bit packing: a pair of samples in three bytes k, k + 1, k + 2; the first is the
// little-endian word at k masked to 12 bits, the second the word at k + 1 shifted right by 4.
void CountPacked12(DWORD* counts, DWORD mask, const BYTE* line, int64_t samples) {
  for (int64_t i = 0; i < samples; ++i) {
    const BYTE* p = line + i / 2 * 3 + (i & 1);
    const DWORD word = p[0] | static_cast<DWORD>(p[1]) << 8;
    ++counts[((i & 1) ? word >> 4 : word & 0xFFF) & mask];
  }
}

}  // namespace

CHistogram::CHistogram(LONG bits) {
  if (bits != 0) Create(bits);
}

CHistogram::~CHistogram() { delete[] m_pCounts; }

LONG CHistogram::SetBits(LONG bits) {
  if (bits != 0) m_nBits = bits;
  return m_nBits;
}

DWORD* CHistogram::Create(LONG bits) {
  delete[] m_pCounts;
  m_pCounts = nullptr;
  m_nBits = bits;
  if (bits < 1 || bits > kMaxBits) return nullptr;
  m_pCounts = new (std::nothrow) DWORD[Entries()]();
  return m_pCounts;
}

DWORD CHistogram::Entries() const {
  return m_nBits >= 1 && m_nBits <= kMaxBits ? 1u << m_nBits : 0u;
}

void CHistogram::Clear() {
  if (m_pCounts) std::memset(m_pCounts, 0, TableBytes());
}

// Every sample of a line is counted, each of a colour pixel's three in pixel order and each
// plane's line in plane order, and 16-bit samples as whole words, 12-bit packed samples as their
// 12-bit values and 1-bit samples as bits. Counting only the first width bytes of a line would
// leave two thirds of a colour page out, and counting 16-bit samples byte by byte, or nothing
// at 1 and packed 12 bits, would give a table that no step can use.
DWORD* CHistogram::Build(const CImageInfo& image, LONG bits) {
  if (bits == 0) bits = image.Bps();
  if (!Create(bits)) return nullptr;
  const LONG bps = image.Bps();
  const bool planar = image.RGBOrder() == PLANE_ORDER;
  const int64_t planes = planar ? image.Spp() : 1;
  const int64_t samples = int64_t{image.Width()} * (planar ? 1 : image.Spp());
  if (samples <= 0 || !image.Buffer()) return m_pCounts;
  const DWORD mask = Entries() - 1;
  if (bps == 8) {
    ByteCounts bytes;
    for (LONG y = image.Height() - 1; y >= 0; --y)
      for (int64_t p = 0; p < planes; ++p)
        bytes.Add(image.PixelAddress(0, y) + p * image.Sync(), samples);
    bytes.MergeInto(m_pCounts, mask);
    return m_pCounts;
  }
  for (LONG y = image.Height() - 1; y >= 0; --y) {
    for (int64_t p = 0; p < planes; ++p) {
      const BYTE* line = image.PixelAddress(0, y) + p * image.Sync();
      switch (bps) {
        case 1:
          if (Entries() >= 2) CountBits(m_pCounts, line, samples);
          break;
        case 12: CountPacked12(m_pCounts, mask, line, samples); break;
        case 16: CountWords(m_pCounts, mask, line, samples); break;
        default: break;
      }
    }
  }
  return m_pCounts;
}

void CHistogram::CopyTo(void* out, DWORD count) const {
  if (out && m_pCounts) std::memcpy(out, m_pCounts, std::min(count, TableBytes()));
}

bool CHistogram::DumpToFile(LPCSTR path) const {
  if (!m_pCounts) return false;
  km::image::ImageFileWriter file(path);
  if (!file.IsOpen()) return false;
  for (DWORD i = 0; i < Entries(); ++i) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(m_pCounts[i]));
    file.Write(text, static_cast<size_t>(n));
  }
  return file.Commit();
}
