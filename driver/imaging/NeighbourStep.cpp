// A 3x3 filter across the blocks of a page.
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/imaging/BlockSteps.h"
#include "kit/base/ZonCodes.h"

namespace km::driver::imaging {

CImageInfo* FilterAcrossBlocks(CImageInfo* pImage, CNeighbourFilter& filter, int32_t nPosition, int32_t lTrueSpp,
                               int32_t* plCode) {
  if (!pImage) return nullptr;
  const bool first = (nPosition & kBlockFirst) != 0;
  const bool last = (nPosition & kBlockLast) != 0;
  std::unique_ptr<CImageInfo> grown;
  try {
    if (first && last) {
      CImageInfo source(*pImage);
      filter.Filter(*pImage, source);
      return pImage;
    }
    if (first) {
      CImageInfo target(*pImage);
      filter.FilterStart(target, *pImage);
      pImage->SetHeight(target.Height());
      return pImage;
    }
    if (!last) {
      CImageInfo target(*pImage);
      filter.FilterContinue(target, *pImage);
      return pImage;
    }
    // The page's last line comes out with this block: one line more, in the block's own sample
    // depth (a bi-level page stays bi-level; the library refuses a target of another depth) and
    // the samples' order of the blocks before it (the host takes every block in one layout).
    grown = std::make_unique<CImageInfo>(pImage->Width(), pImage->Height() + 1, pImage->Bps(),
                                         lTrueSpp > 0 ? lTrueSpp : 1, pImage->RGBOrder());
    grown->SetResolution(pImage->XResolution(), pImage->YResolution());
    grown->MarkInverted(pImage->IsInverted());
    filter.FilterFinish(*grown, *pImage);
    LogPrintf("NeighbourStep(%d) : delete pImage 0x%08x", __LINE__,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(pImage)));
    delete pImage;
    return grown.release();
  } catch (int32_t lCode) {
    if (plCode) *plCode = lCode;
  } catch (...) {
    if (plCode) *plCode = ZON_ERR_NOMEM;
  }
  delete pImage;
  return nullptr;
}

}  // namespace km::driver::imaging
