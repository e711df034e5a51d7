// Colour pages to grey.
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/imaging/BlockSteps.h"

namespace km::driver::imaging {

namespace {

// grey = (19661 R + 38666 G + 7209 B) / 65536; the weights add up to 65536.
inline BYTE GreyOf(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<BYTE>((r * 19661u + g * 38666u + b * 7209u) >> 16);
}

void GreyFromPlanes(const BYTE* r, const BYTE* g, const BYTE* b, BYTE* out, LONG width) {
  for (LONG x = 0; x < width; ++x) out[x] = GreyOf(r[x], g[x], b[x]);
}

void GreyFromPixels(const BYTE* in, BYTE* out, LONG width) {
  for (LONG x = 0; x < width; ++x) out[x] = GreyOf(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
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
    auto grey = std::make_unique<CImageInfo>(pImage->Width(), pImage->Height(), 8, 1, PLANE_ORDER);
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
