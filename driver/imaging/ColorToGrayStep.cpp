// Colour pages to grey.
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/imaging/BlockSteps.h"
#include "platform/clones.h"

namespace km::driver::imaging {

namespace {

// grey = (19661 R + 38666 G + 7209 B) / 65536; the weights add up to 65536. Worked in 16-bit
// lanes, twice as many to a vector as 32-bit sums: with each weight split as 256 w1 + w0, the
// sum is 256 S1 + S0, where S1 = 76 R + 151 G + 28 B and S0 = 205 R + 10 G + 41 B are both below
// 65536, and (256 S1 + S0) / 65536 = (S1 + S0 / 256) / 256 (whole divisions), which stays
// below 65536 too.
inline BYTE GreyOf(uint16_t r, uint16_t g, uint16_t b) {
  const auto s1 = static_cast<uint16_t>(r * 76u + g * 151u + b * 28u);
  const auto s0 = static_cast<uint16_t>(r * 205u + g * 10u + b * 41u);
  return static_cast<BYTE>(static_cast<uint16_t>(s1 + (s0 >> 8)) >> 8);
}

// Three samples apart, a line's pixels are gathered by byte shuffles, which the baseline
// instruction set lacks: without them the loop stays one pixel at a time.
KM_CLONES("avx2", "ssse3", "default")
void GreyFromPixels(const BYTE* __restrict in, BYTE* __restrict out, LONG width) {
  for (LONG x = 0; x < width; ++x) out[x] = GreyOf(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
}

KM_CLONES("avx2", "default")
void GreyFromPlanes(const BYTE* __restrict r, const BYTE* __restrict g, const BYTE* __restrict b,
                    BYTE* __restrict out, LONG width) {
  for (LONG x = 0; x < width; ++x) out[x] = GreyOf(r[x], g[x], b[x]);
}

}  // namespace

CImageInfo* ColorToGray(CImageInfo* pImage, const CFilterParams* pParams) {
  if (!pParams) {
    delete pImage;  // owned: nothing goes on
    return nullptr;
  }
  if (!pImage) return nullptr;
  if (pImage->Spp() != 3 || pParams->lTrueSpp != 1 || pImage->Bps() != 8) return pImage;
  const LONG order = pImage->RGBOrder();
  if (order != PIXEL_ORDER && order != PLANE_ORDER) return pImage;
  try {
    // Every line is written, its padding cleared below.
    auto grey = std::make_unique<CImageInfo>(pImage->Width(), pImage->Height(), 8, 1, PLANE_ORDER, kImageForOverwrite);
    grey->SetResolution(pImage->XResolution(), pImage->YResolution());
    const size_t sync = static_cast<size_t>(pImage->Sync());
    for (LONG y = 0; y < pImage->Height(); ++y) {
      BYTE* out = grey->Buffer() + static_cast<size_t>(y) * static_cast<size_t>(grey->Sync());
      const BYTE* line = pImage->Buffer() + static_cast<size_t>(y) * static_cast<size_t>(pImage->BytesPerLine());
      if (order == PLANE_ORDER) {
        GreyFromPlanes(line, line + sync, line + 2 * sync, out, pImage->Width());
      } else {
        GreyFromPixels(line, out, pImage->Width());
      }
    }
    grey->FillPadding(0);
    LogPrintf("ColorToGrayStep(%d) : delete pImage 0x%08x", __LINE__,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(pImage)));
    delete pImage;
    return grey.release();
  } catch (...) {
    delete pImage;
    return nullptr;
  }
}

}  // namespace km::driver::imaging
