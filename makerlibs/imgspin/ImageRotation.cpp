// The image-rotation library: the paper's size from the corners the scanner measured, and the
// page straightened from them into the caller's destination.
#include "platform/interfaces/imgspin.h"

#include "QuadMapping.h"
#include "platform/modules.h"

namespace {

using km::imgspin::PaperSize;
using km::imgspin::RotateParams;

// A record declaring fewer bytes than RotateParams is refused before its other fields are read; a
// larger one passes.
bool UsableRecord(const RotateParams* p) { return p && p->dwSize >= sizeof(RotateParams); }

// The corners go in Quad's member order, left to right along the top, then the bottom, not around
// the outline; another order would twist the mapped page.
km::imgspin::Quad QuadOf(const RotateParams& p) {
  auto at = [](int32_t x, int32_t y) { return km::imgspin::Corner{static_cast<double>(x), static_cast<double>(y)}; };
  return {at(p.lLeftTopX, p.lLeftTopY), at(p.lRightTopX, p.lRightTopY), at(p.lLeftBottomX, p.lLeftBottomY),
          at(p.lRightBottomX, p.lRightBottomY)};
}

// Reads only the corners, so the image fields may still be unset. Coinciding corners give 0 x 0
// and still answer 0.
int32_t fnGetPaperSize(RotateParams* pParams, PaperSize* pSize) {
  if (!UsableRecord(pParams) || !pSize) return -1;
  km::imgspin::PaperSizeOf(QuadOf(*pParams), &pSize->cx, &pSize->cy);
  return 0;
}

int32_t Rotate(RotateParams* p, bool bFit) {
  if (!UsableRecord(p)) return -1;
  km::imgspin::Plane src{p->pSource, p->lSourceWidth, p->lSourceHeight, p->lSourceLineBytes};
  km::imgspin::Plane dst{p->pDestination, p->lDestinationWidth, p->lDestinationHeight, p->lDestinationLineBytes};
  const km::imgspin::Quad quad = QuadOf(*p);
  int32_t cx = 0, cy = 0;
  km::imgspin::PaperSizeOf(quad, &cx, &cy);
  // Fitting stretches the quadrilateral over the whole output; otherwise it keeps its measured
  // size. An 800-pixel-wide paper and an output 600 wide: fitted, it shrinks to 600; unfitted, its
  // right 200 columns are cut off.
  if (bFit) {
    cx = p->lOutputWidth;
    cy = p->lOutputHeight;
  }
  if (cx < 1 || cy < 1) return -1;
  return km::imgspin::MapQuad(src, dst, p->lBitsPerPixel, quad, cx, cy, p->lOutputWidth, p->lOutputHeight) ? 0 : -1;
}

int32_t fnImgRotate3(RotateParams* pParams) { return Rotate(pParams, false); }
int32_t fnImgRotate2(RotateParams* pParams) { return Rotate(pParams, true); }

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("fnGetPaperSize", &fnGetPaperSize), Export("fnImgRotate3", &fnImgRotate3),
                  Export("fnImgRotate2", &fnImgRotate2))
