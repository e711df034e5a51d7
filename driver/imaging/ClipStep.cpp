// The cut of a block to the requested area.
#include <algorithm>

#include "driver/imaging/BlockSteps.h"

namespace km::driver::imaging {

CImageInfo* ClipToPage(CImageInfo* pImage, CFilterParams& params, int32_t nPosition) {
  if (!pImage) return nullptr;
  if (params.IsSkewCorrect() || params.IsAutoSize()) {
    if (params.lSensorValidWidth > 0 && params.lSensorValidWidth < pImage->Width()) {
      pImage->SetWidth(params.lSensorValidWidth);
    }
    return pImage;
  }
  if (nPosition & kBlockWholePage) pImage->DeleteLines(0, params.lUpperOffset);
  // The left margin of a page centred on the sensor.
  int32_t margin = std::max((params.lSensorValidWidth - params.lScanPageWidth) / 2, 0);
  if (params.lXPosition != 0) pImage->CropLeft(std::clamp(params.lXPosition, 0, pImage->Width()));
  // The page's columns stay inside the line.
  const int32_t available = pImage->Width();
  margin = std::min(margin, available);
  pImage->SetWidth(std::clamp(params.lAddScaleWidth, 0, available - margin));
  pImage->AlignSync(4, margin);
  if (params.lYPosition != 0) pImage->DeleteLines(0, params.lYPosition);
  if (params.lAddScaleLength < pImage->Height()) {
    pImage->SetHeight(std::max(params.lAddScaleLength, 0));
    params.lLength = pImage->Height();
  }
  return pImage;
}

}  // namespace km::driver::imaging
