// The re-sampled detections' entry checks: each answers at once when its detection is off or
// already done for the side.
#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"

void SDKDriverC::ReScanSizeNotice(PageBufferList* /*pList*/, uint8_t /*bFlag*/) {
  if (SettingLong(TagMember::TagAutoSize) == 0) {
    WriteLog("ReScan SizeNotice Not AutoSize");
    return;
  }
  if (pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1].bSizeNotice) {
    WriteLog("ReScanSizeNotice skip (lpScanArea->bSizeNotice)");
    return;
  }
  WriteLog("ReScanSizeNotice START");
  // The re-sent image's width detection runs with the image-processing binders.
}

void SDKDriverC::ReScanDirectionNotice(PageBufferList* /*pList*/) {
  if (SettingLong(TagMember::RecognizeDirection) == 0 || pM->m_DirectionResult.bRecognised) return;
  WriteLog("ReScanDirectionNotice");
  // The text-direction recognition of the re-sent image runs with the image-processing binders.
}

void SDKDriverC::ReScanBlankSkipCodeNotice(PageBufferList* /*pList*/) {
  if ((SettingLong(TagMember::TagReadPage) & km::driver::kReadPageBlankSkip) == 0) return;
  WriteLog("ReScanBlankSkipCodeNotice START");
  // The blank test of the re-sent image runs with the image-processing binders.
}
