// The blank-page test: the maker's mark count of the page, corrected for its resolution,
// against a threshold.
//
// The count only has to reach the first value that proves the page is not blank: the library is
// told to stop there. A bi-level page is first read in whole words for its dark pixels, which
// bound its marks from above (a mark is a dark pixel): when even they cannot reach that value,
// the page is blank without the library's count, which a blank page would have to run to its end,
// and without loading the library at all.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/imaging/DetectionBinders.h"
#include "driver/object/SDKDriverC.h"
#include "platform/clones.h"

namespace {

// The library stops counting here whatever it is told.
constexpr DWORD kBlankCountCap = 30000;

// The set bits of a word (plain arithmetic: the baseline processor has no bit-count instruction).
uint64_t SetBitsOfWord(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555u);
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return (v * 0x0101010101010101u) >> 56;
}

// Thirty-two bytes as one vector (GCC and Clang vector extensions).
typedef uint8_t DarkBytes32 __attribute__((vector_size(32)));

// Whether the first bytes bytes of a bi-level line hold a dark pixel (flip: 0 when a set bit is
// dark, 0xFF when a clear one is): the bytes OR-ed together 64 at a time into two vectors, so the
// loads do not wait on one another (compiled for the processor's wider vectors too, picked when
// the library loads).
KM_CLONES("avx2", "default")
bool AnyDarkByte(const BYTE* __restrict line, size_t bytes, BYTE flip) {
  const DarkBytes32 flips = DarkBytes32{} + flip;
  DarkBytes32 a = {}, b = {};
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    DarkBytes32 x, y;
    std::memcpy(&x, line + i, sizeof x);
    std::memcpy(&y, line + i + 32, sizeof y);
    a |= x ^ flips;
    b |= y ^ flips;
  }
  for (; i + 32 <= bytes; i += 32) {
    DarkBytes32 x;
    std::memcpy(&x, line + i, sizeof x);
    a |= x ^ flips;
  }
  a |= b;
  uint64_t words[4];
  std::memcpy(words, &a, sizeof words);
  BYTE rest = 0;
  for (; i < bytes; ++i) rest = static_cast<BYTE>(rest | (line[i] ^ flip));
  return (words[0] | words[1] | words[2] | words[3] | rest) != 0;
}

// The dark pixels of one line of a bi-level image (darkSet: a set bit is dark), the bits past the
// width left out, counted in whole words.
uint64_t DarkBitsOfLine(const BYTE* line, LONG width, bool darkSet) {
  const size_t bytes = static_cast<size_t>(width / 8);
  const size_t words = bytes / 8;
  const uint64_t flip = darkSet ? 0 : ~uint64_t{0};
  uint64_t count = 0;
  for (size_t k = 0; k < words; ++k) {
    uint64_t w;
    std::memcpy(&w, line + 8 * k, sizeof w);
    count += SetBitsOfWord(w ^ flip);
  }
  for (size_t i = 8 * words; i < bytes; ++i) count += SetBitsOfWord(static_cast<BYTE>(line[i] ^ flip));
  if (const LONG rest = width % 8) {
    const BYTE mask = static_cast<BYTE>(0xFF << (8 - rest));
    count += SetBitsOfWord(static_cast<BYTE>((line[bytes] ^ flip) & mask));
  }
  return count;
}

// True when the dark pixels of the bi-level image stay below limit (its marks then do too). Most
// lines of a blank page have no dark pixel: a line is only looked at for one, and counted when
// it has one.
bool DarkPixelsBelow(const CImageInfo& image, bool darkSet, uint64_t limit) {
  const LONG width = image.Width();
  const LONG height = image.Height();
  const BYTE* const first = image.Buffer();
  if (width <= 0 || height <= 0 || !first) return true;
  const size_t stride = static_cast<size_t>(image.BytesPerLine());
  const size_t bytes = static_cast<size_t>(width / 8);
  const BYTE flip = darkSet ? 0 : 0xFF;
  const LONG rest = width % 8;
  const BYTE lastMask = rest ? static_cast<BYTE>(0xFF << (8 - rest)) : 0;
  uint64_t count = 0;
  for (LONG y = 0; y < height; ++y) {
    const BYTE* line = first + static_cast<size_t>(y) * stride;
    if (!AnyDarkByte(line, bytes, flip) && (rest == 0 || ((line[bytes] ^ flip) & lastMask) == 0)) continue;
    count += DarkBitsOfLine(line, width, darkSet);
    if (count >= limit) return false;
  }
  return true;
}

}  // namespace

BOOL SDKDriverC::IsBlankPage(CImageInfo* pImage, int32_t a, int32_t b, int32_t lThreshold) {
  if (!pImage) return FALSE;
  LogPrintf("IsBlankPage  xpos %d, ypos %d, width %d, height %d, sync %d", static_cast<int>(pImage->XOffset()),
            static_cast<int>(pImage->YOffset()), static_cast<int>(pImage->Width()), static_cast<int>(pImage->Height()),
            static_cast<int>(pImage->Sync()));
  if (lThreshold == 0) return FALSE;
  // The library gets a header of its own; the pixels are the page's, read only.
  CImageInfo copy(*pImage);
  const LONG lResolution = copy.XResolution();
  double dPlus = 0.0;
  if (pM) {
    // Up to ten (resolution, correction) pairs, ended by a (0, 0) pair.
    constexpr int32_t kPairs = DriverPrivateData::kBlankSkipPlusPairs < 10 ? DriverPrivateData::kBlankSkipPlusPairs : 10;
    for (int32_t i = 0; i < kPairs; ++i) {
      const double dRes = pM->m_adBlankSkipPlus[2 * i];
      const double dCorrection = pM->m_adBlankSkipPlus[2 * i + 1];
      if (dRes == static_cast<double>(lResolution)) {
        dPlus = dCorrection;
        break;
      }
      if (dRes == 0.0 && dCorrection == 0.0) break;
    }
  }
  const double dDivisor = static_cast<double>(lResolution / 100) + dPlus;
  const auto blank = [lThreshold, dDivisor](DWORD dwCount) {
    return static_cast<double>(lThreshold) > static_cast<double>(dwCount) / dDivisor;
  };
  // The smallest count that proves the page is not blank; the library's cap when none below it
  // does (or the divisor is not a positive number).
  DWORD dwProof = kBlankCountCap;
  if (dDivisor > 0.0) {
    const double dFirst = std::ceil(static_cast<double>(lThreshold) * dDivisor);
    dwProof = dFirst <= 0.0 ? 0 : dFirst >= kBlankCountCap ? kBlankCountCap : static_cast<DWORD>(dFirst);
    while (dwProof > 0 && !blank(dwProof - 1)) --dwProof;
    while (dwProof < kBlankCountCap && blank(dwProof)) ++dwProof;
  }

  // A set bit is dark in the polarity the binder gives a bi-level page. Below a proof every
  // count gives the answer of a count of 0 only while the divisor is positive; the library is
  // then not needed at all.
  const bool bBound = copy.Bps() * copy.Spp() == 1 && dDivisor > 0.0;
  const bool bCounted = !bBound || !DarkPixelsBelow(copy, copy.IsInverted(), dwProof);
  DWORD dwCount = 0;
  int32_t lEdgeX = 0, lEdgeY = 0;
  if (bCounted) {
    CBlankPageDll binder(a, b, copy.IsInverted() ? 1 : 0);
    binder.Record().lOptions = 257;
    binder.Record().wLimit = static_cast<uint16_t>(dwProof);
    (void)binder.IsBlankPage(copy.GetHeader());
    dwCount = binder.Record().lMarks;
    lEdgeX = binder.Record().lEdgeX;
    lEdgeY = binder.Record().lEdgeY;
  }
  LogPrintf("BlankSkip Calc. Data  Resolution XY-Edge,%d,%d,%d,", static_cast<int>(lResolution),
            static_cast<int>(lEdgeX), static_cast<int>(lEdgeY));
  return blank(dwCount) ? TRUE : FALSE;
}
