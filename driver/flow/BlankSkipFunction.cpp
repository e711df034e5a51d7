// The blank-page skip of the page-scan loop: the page is read and tested, and a blank page is
// dropped until a page that is not blank comes.
#include <algorithm>
#include <atomic>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr int32_t kStopKeyCode = -4401;
constexpr int32_t kPrescanInBlankSkip = 4;  // the page-scan loop's code of a prescan here
constexpr uint32_t kSkippedPageStates = km::driver::kStateScan | km::driver::kStateParameterSet |
                                        km::driver::kStateReSamplingScan |
                                        km::driver::kStateReSamplingParameterSet | km::driver::kStatePreScanDone;

bool HoldsBlankSkipPage(const std::unique_ptr<PageBuffer>& p) { return p && p->GetSize() != 0; }

}  // namespace

void SDKDriverC::BlankSkipFunction(int32_t lCode, PageBufferList* pList) {
  DriverPrivateData& d = *pM;
  const int32_t window = GetWindowValue();
  if (window < -1 || window > 1 || (SettingLong(TagMember::TagReadPage) & km::driver::kReadPageBlankSkip) == 0) return;
  WriteLog("BlankSkipFunction Start");
  const bool byScanner = IsBlankSkipByScanner();
  if (!byScanner && d.m_ScannerState.bBlankSkipProcDoneYes) {
    WriteLog("BlankSkipFunction return m_ScannerState");
    return;
  }
  if (d.m_BlankSkipFlags.IsSet(d.m_bFrontSide == 0)) {
    WriteLog("BlankSkipFunction return lpWindow");
    return;
  }
  auto on = [&](TagMember member) { return SettingLong(member) != 0; };

  bool blank = true;
  while (blank) {
    PageBuffer* pActive = GetActivePageBuffer();
    PageBuffer* pWorking = byScanner || d.m_bFrontSide ? d.m_pPageFrontImageBuffer.get() : d.m_pPageBackImageBuffer.get();
    if (on(TagMember::TagPreScan)) {
      if (!pActive || !pActive->bPrescanImage) PreScanFunction(kPrescanInBlankSkip, pList);
    } else if (on(TagMember::TagSpreadSize)) {
      SpreadSizeProc(lCode, pList, true);
    } else if (!HoldsBlankSkipPage(d.m_pPageFrontImageBuffer) && !HoldsBlankSkipPage(d.m_pPageBackImageBuffer)) {
      try {
        CheckStopKey(lCode);
        if (d.m_bStopRequest) throw ZON_ERR_NOPAGE;
      } catch (int32_t code) {
        if (code == kStopKeyCode) std::atomic_ref<BYTE>(d.m_bStopRequested).store(1);
        LogPrintf("throw %d", static_cast<int>(code));
        throw;
      }
      RequestStop(lCode);
      if (byScanner) {
        SetScanAhead(0);
        SizeNotice(0, 0, nullptr);
        try {
          PreScanGetImage(km::driver::kPreScanIntoPageBuffers, nullptr, nullptr);
        } catch (int32_t code) {
          if (code != ZON_ERR_ENDZONE) {
            LogPrintf("throw %d", static_cast<int>(code));
            throw;
          }
        }
      } else {
        ReSamplingDispatch(pList, km::driver::kReSampleBlankSkip, 0);
        if (pWorking) pWorking->bImageFilterDone = 1;
      }
      if (pWorking) {
        const DWORD size = pWorking->pPage ? std::max<DWORD>(pWorking->GetSize(), pWorking->pPage->BufferSize())
                                           : pWorking->GetSize();
        if (size == 0) WriteLog("assertion failed: lImageSize > 0");
        pWorking->m_bActive = true;
      }
    }

    BeforeBlankCheck();
    int32_t answer = 0;
    try {
      answer = WhitePaperSkip();
    } catch (int32_t code) {
      WriteLog("WhitePaperSkip Read Error");
      d.m_BlankSkip.bScannerDotCountValid = 0;
      LogPrintf("throw %d", static_cast<int>(code));
      throw;
    }
    d.m_BlankSkip.bScannerDotCountValid = 0;
    blank = answer == 1 && !SDKDevC::IsSimulated();
    WriteLog(blank ? "WhitePaperSkip return blank page" : "WhitePaperSkip return not blank page");
    d.m_BlankSkipFlags.Set(d.m_bFrontSide == 0);

    if (blank) {
      PageProcessingDone(km::driver::kReSampleBlankSkip);
      const bool sheetDone = d.m_PageSideFlags.Neither();
      if (sheetDone && on(TagMember::TagDeleteHole) && SettingLong(TagMember::DocumentPlace) != 1) {
        const bool front = d.m_bFrontSide != 0;
        ReSamplingEnd(front);
        ReSamplingEnd(!front);
        DataErase(0, 1, 0);
        DataErase(0, 0, 1);
        if (on(TagMember::TagAutoSize)) {
          d.m_ScanArea[0].Clear();
          d.m_ScanArea[1].Clear();
        }
      }
      // The next pass is the side the page flow handles next (the skip above named it): the other
      // side of this sheet, or the first side of the next one. Reading FrontBack makes it the
      // current side, so the next sheet's scan starts on its first side and the next test reads
      // the side that comes, not the skipped one again.
      SettingLong(TagMember::FrontBack);
      if (sheetDone) {
        d.m_PageSideFlags.ClearBoth();
        if (!d.m_CommandData.bBatchMode) {
          AllReset(0, static_cast<int32_t>(kSkippedPageStates));
          if (on(TagMember::TagAutoSize) && SettingLong(TagMember::TagAutoSizeOption) == 1 && d.m_bScanAheadActive)
            AllReset(km::driver::kStateKeepReSamplingState, 0);
          if (d.m_CommandData.ReSamplingMode.IsOn()) d.m_CommandData.ReSamplingMode.Clear();
          ScanAheadHeaviest();
        }
      }
      if (!d.m_ScannerState.bKeepReSamplingState && on(TagMember::TagAutoSize) &&
          SettingLong(TagMember::TagAutoSizeOption) == 1)
        GetImageSizeOfWindow(&d.m_ScanArea[0], &d.m_ScanArea[1], 0);
    } else if (d.m_CommandData.ReSamplingMode.IsOn()) {
      if (HoldsBlankSkipPage(d.m_pPageFrontImageBuffer)) {
        DataErase(0, 1, 0);
      } else if (HoldsBlankSkipPage(d.m_pPageBackImageBuffer)) {
        DataErase(0, 0, 1);
      }
    }
  }
}
