// The scan-area restore: before a window of a sheet is scanned again, its area goes back into the
// four inch settings, from the batch's table of windows, from the size the scanner detected on the
// current side, or as the scanner's largest window.
#include <cstdlib>
#include <utility>

#include "classlib/DriverLog.h"
#include "driver/filter/PageRecords.h"
#include "driver/flow/FlowTrace.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr int32_t kRestoreGuideMethod = 2;  // TagAutoSizeMedthod: the guide procedure takes the margins off

[[noreturn]] void ThrowRestoreFailure(int32_t code) {
  KM_TRACE_THROW(code);
  throw code;
}

}  // namespace

void SDKDriverC::RestoreScanArea(int32_t nWindow, PageBufferList* /*pUnused*/, int32_t lXResolution,
                                 int32_t lYResolution) {
  DriverPrivateData& d = *pM;
  const int32_t xres = lXResolution != 0 ? lXResolution : SettingResolution(TagMember::XResolution);
  const int32_t yres = lYResolution != 0 ? lYResolution : SettingResolution(TagMember::YResolution);
  if (GetWriteLogMode() != 0)
    LogPrintf("RestoreScanArea  nWindow=%d, XRes=%d, YRes=%d", static_cast<int>(nWindow), static_cast<int>(xres),
              static_cast<int>(yres));

  // Front windows 1..n, back windows -1..-m after them; the common window shares window 1's row.
  int32_t row = std::abs(nWindow);
  if (nWindow < 0) row += SettingLong(TagMember::WindowCountFront);
  if (row > 0) --row;
  // The table is the batch's: without one, or past its rows, there is no area to put back.
  if (!d.m_lpBatchScanSize || row < 0 || row >= d.m_nBatchScanAreas) ThrowRestoreFailure(ZON_ERR_UNKNOWN);
  BatchScanArea& saved = d.m_lpBatchScanSize[row];

  // A page rotation changed since the row was saved: the row becomes the scanner's whole window.
  const int32_t lRotationPage = SettingLong(TagMember::TagRotationPage);
  if (lRotationPage != d.m_lBatchRotationPage) {
    d.m_lBatchRotationPage = lRotationPage;
    SDKRatC window[4];
    GetPageSizeRange(window, 0);
    saved.xPosition = SDKRatC(0);
    saved.yPosition = SDKRatC(0);
    saved.width = window[0];
    saved.length = window[1];
    saved.xResolution = SettingRational(TagMember::XResolution);
    saved.yResolution = SettingRational(TagMember::YResolution);
  }

  SDKRatC x, y, width, length;
  const ScanArea& side = d.m_ScanArea[d.m_bFrontSide ? 0 : 1];
  if (SettingLong(TagMember::TagAutoSize) == 0) {
    x = saved.xPosition;
    y = saved.yPosition;
    width = saved.width;
    length = saved.length;
  } else if (side.bSizeNotice) {
    // A record without a Y resolution of its own is square.
    const SDKRatC rx(side.lResolution);
    const SDKRatC ry(side.lYResolution != 0 ? side.lYResolution : side.lResolution);
    x = SDKRatC(side.lXPosition) / rx;
    y = SDKRatC(side.lYPosition) / ry;
    width = SDKRatC(side.lWidth) / rx;
    length = SDKRatC(side.lLength) / ry;
    if (SettingLong(TagMember::RuvDeskew) != 0 && SettingLong(TagMember::TagAutoSizeMedthod) == kRestoreGuideMethod) {
      // The margins the scanner measured come off, in whole pixels.
      const SDKRatC* margin = d.m_PaperMargins;  // left, top, right, bottom
      const int32_t left = (margin[0] * rx).ToLong();
      const int32_t top = (margin[1] * ry).ToLong();
      const int32_t right = (margin[2] * rx).ToLong();
      const int32_t bottom = (margin[3] * ry).ToLong();
      x = SDKRatC((x * rx).ToLong() + left) / rx;
      width = SDKRatC((width * rx).ToLong() - left - right) / rx;
      y = SDKRatC((y * ry).ToLong() + top) / ry;
      length = SDKRatC((length * ry).ToLong() - top - bottom) / ry;
    }
    bool bAcross = false;
    if (SettingLong(TagMember::RecognizeDirection) != 0) {
      const DirectionResult& direction = d.m_DirectionResult;
      bAcross = direction.bAngleKnown && (direction.lAngle == 90 || direction.lAngle == 270);
    } else {
      const int32_t lOrientation = SettingLong(TagMember::DataOrientation);
      bAcross = lOrientation == 2 || lOrientation == 4;
    }
    if (bAcross) std::swap(width, length);
  } else {
    InquiryInfo info{};
    Inquiry(&info, false);
    if (info.wBasicXResolution == 0 || info.wBasicYResolution == 0) ThrowRestoreFailure(ZON_ERR_RESOLUTION);
    x = SDKRatC(0);
    y = SDKRatC(0);
    width = SDKRatC(info.lWindowWidth) / SDKRatC(info.wBasicXResolution);
    length = SDKRatC(info.lWindowLength) / SDKRatC(info.wBasicYResolution);
  }

  // A prescan that already ran keeps the area it was given.
  if (!d.m_ScannerState.bPreScanDoneYes) {
    d.m_XPositionInch = x;
    d.m_YPositionInch = y;
    d.m_ImageWidthInch = width;
    d.m_ImageLengthInch = length;
    SetSettingRational(TagMember::XPositionInch, x);
    SetSettingRational(TagMember::YPositionInch, y);
    SetSettingRational(TagMember::ImageWidthInch, width);
    SetSettingRational(TagMember::ImageLengthInch, length);
  }
  if (GetWriteLogMode() != 0)
    LogPrintf("RestoreScanArea sets m_XPositionInch=%d, m_YPositionInch=%d, m_ImageWidthInch=%d, m_ImageLengthInch=%d",
              static_cast<int>((d.m_XPositionInch * SDKRatC(xres)).ToLong()),
              static_cast<int>((d.m_YPositionInch * SDKRatC(yres)).ToLong()),
              static_cast<int>((d.m_ImageWidthInch * SDKRatC(xres)).ToLong()),
              static_cast<int>((d.m_ImageLengthInch * SDKRatC(yres)).ToLong()));
}
