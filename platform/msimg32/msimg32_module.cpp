// "Msimg32.dll": the blending exports of the window system's drawing layer, as a module of their
// own that programs load at run time.
#include "platform/modules.h"
#include "platform/ui/gdi.h"

namespace {

BOOL BlendExport(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                 int hSrc, BLENDFUNCTION blend) {
  return AlphaBlend(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, blend);
}

BOOL TransparentExport(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, UINT transparent) {
  return TransparentBlt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, transparent);
}

}  // namespace

KM_MODULE_EXPORTS(nullptr, nullptr, km::platform::Export("AlphaBlend", &BlendExport),
                  km::platform::Export("TransparentBlt", &TransparentExport))
