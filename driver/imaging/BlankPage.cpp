// The blank-page test: the maker's mark count of the page, corrected for its resolution,
// against a threshold.
#include <memory>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/imaging/DetectionBinders.h"
#include "driver/object/SDKDriverC.h"

BOOL SDKDriverC::IsBlankPage(CImageInfo* pImage, int32_t a, int32_t b, int32_t lThreshold) {
  if (!pImage) return FALSE;
  LogPrintf("IsBlankPage  xpos %d, ypos %d, width %d, height %d, sync %d", static_cast<int>(pImage->XOffset()),
            static_cast<int>(pImage->YOffset()), static_cast<int>(pImage->Width()), static_cast<int>(pImage->Height()),
            static_cast<int>(pImage->Sync()));
  if (lThreshold == 0) return FALSE;
  // The library gets a header of its own; the pixels are the page's, read only.
  CImageInfo copy(*pImage);
  DWORD dwCount = 0;
  LONG lResolution = 0;
  {
    CBlankPageDll blank(a, b, copy.IsInverted() ? 1 : 0);
    blank.Record().lOptions = 257;
    (void)blank.IsBlankPage(copy.GetHeader());
    dwCount = blank.Record().lMarks;
    lResolution = copy.XResolution();
    LogPrintf("BlankSkip Calc. Data  Resolution XY-Edge,%d,%d,%d,", static_cast<int>(lResolution),
              static_cast<int>(blank.Record().lEdgeX), static_cast<int>(blank.Record().lEdgeY));
  }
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
  const double dValue = static_cast<double>(dwCount) / (static_cast<double>(lResolution / 100) + dPlus);
  return static_cast<double>(lThreshold) > dValue ? TRUE : FALSE;
}
