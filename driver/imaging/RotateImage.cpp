// Quarter and half turns of a page into a destination the caller made: 1-bit quarter turns by
// the support library's bit kernel straight into the destination, the others by the support
// library's turn of the whole image, copied into the destination's lines.
#include <algorithm>
#include <cstring>
#include <memory>

#include "classlib/DriverLog.h"
#include "classlib/ImageKernels.h"
#include "driver/imaging/Rotation.h"
#include "kit/base/ZonCodes.h"

namespace km::driver::imaging {

namespace {

[[noreturn]] void RotateThrow(int iLine) {
  LogPrintf("RotateImage(%d) : throw %d", iLine, static_cast<int>(ZON_ERR_SOFTWARE));
  throw ZON_ERR_SOFTWARE;
}

// Copies the turned image's lines (every plane) into dst, which has its format and is at least
// as large.
void CopyTurned(CImageInfo& dst, const CImageInfo& turned, int iLine) {
  // One sample lies alike in either colour order.
  const bool orderDiffers = dst.Spp() != 1 && dst.RGBOrder() != turned.RGBOrder();
  if (dst.Bps() != turned.Bps() || dst.Spp() != turned.Spp() || orderDiffers ||
      dst.Width() < turned.Width() || dst.Height() < turned.Height() || dst.Sync() < turned.Sync()) {
    RotateThrow(iLine);
  }
  const LONG planes = turned.RGBOrder() == PLANE_ORDER ? turned.Spp() : 1;
  const size_t bytes = static_cast<size_t>(turned.Sync());
  if (dst.Sync() == turned.Sync()) {
    std::memcpy(dst.Buffer(), turned.Buffer(), bytes * static_cast<size_t>(planes) * static_cast<size_t>(turned.Height()));
    return;
  }
  for (LONG y = 0; y < turned.Height(); ++y) {
    for (LONG p = 0; p < planes; ++p) {
      std::memcpy(dst.Buffer() + static_cast<size_t>(y) * dst.BytesPerLine() + static_cast<size_t>(p) * dst.Sync(),
                  turned.Buffer() + static_cast<size_t>(y) * turned.BytesPerLine() + static_cast<size_t>(p) * turned.Sync(),
                  bytes);
    }
  }
}

bool IsTurnableColour(const CImageInfo& image) {
  return image.Spp() == 3 && image.Bps() == 8 && (image.RGBOrder() == PIXEL_ORDER || image.RGBOrder() == PLANE_ORDER);
}

}  // namespace

void RotateImage(CImageInfo& dst, const CImageInfo& src, int32_t lAngle) {
  int32_t angle = lAngle % 360;
  if (angle < 0) angle += 360;
  angle %= 360;
  if (angle == 90 || angle == 270) {
    if (src.Spp() == 1 && src.Bps() == 1) {
      if (dst.Bps() != 1 || dst.Spp() != 1 || dst.Width() < src.Height() || dst.Height() < src.Width() ||
          static_cast<int64_t>(dst.Sync()) * 8 < src.Height()) {
        RotateThrow(__LINE__);
      }
      km::image::TurnBitsQuarter(dst.Buffer(), dst.Sync(), src.Buffer(), src.Sync(), src.Width(), src.Height(),
                                 angle == 90);
      dst.SetHeight(src.Width());
      return;
    }
    if (!(src.Spp() == 1 && src.Bps() == 8) && !IsTurnableColour(src)) RotateThrow(__LINE__);
    std::unique_ptr<CImageInfo> turned = src.Rotate(angle);
    if (!turned) RotateThrow(__LINE__);
    CopyTurned(dst, *turned, __LINE__);
    return;
  }
  if (angle == 180) {
    if (src.Spp() != 1 && src.Spp() != 3) return;
    std::unique_ptr<CImageInfo> turned = src.Rotate(180);
    if (!turned) RotateThrow(__LINE__);
    CopyTurned(dst, *turned, __LINE__);
    return;
  }
  RotateThrow(__LINE__);
}

}  // namespace km::driver::imaging
