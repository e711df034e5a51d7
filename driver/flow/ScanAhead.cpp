// The scan ahead that starts every re-sampling pass, the heaviest image of a pass, and the first
// SCAN of a page that no detection read first.
#include <algorithm>
#include <memory>

#include "classlib/CritSec.h"
#include "classlib/DriverLog.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageRecords.h"
#include "driver/imaging/BinaryWrappers.h"
#include "driver/imaging/DetectionBinders.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

// Works out the heaviest image that the pending filter steps need and starts a scan that covers
// it. ScanAheadHeaviest folds the requests into one and, if a re-sampling is decided and no scan
// is running, hands it to ScanAhead, which sends the scan mode, then the windows, then starts the
// scan. StartScanIfIdle takes the same path without a request, so the settings apply. The flags in
// m_ScannerState decide which steps are still due, and m_bDuplex and m_bFrontSide choose the
// sides.
constexpr int32_t kBrightnessRaised = 9;  // the spread-size step's brightness code

// A buffer that was never made and one of size 0 both count as no page.
bool HoldsPage(const std::unique_ptr<PageBuffer>& buffer) { return buffer && buffer->GetSize() != 0; }

// The scan-ahead image's format.
constexpr int32_t kScanAheadBits = 8;
constexpr int32_t kScanAheadResolution = 600;

}  // namespace

// Overwrites only the format fields of the base step's request, in place; the other fields stay as
// CFilterStepBase left them.
FILTERIMAGEREQUEST* km::driver::ScanAheadImage::GetImageRequest() {
  FILTERIMAGEREQUEST* pRequest = CFilterStepBase::GetImageRequest();
  pRequest->lBitsPerSample = kScanAheadBits;
  // One-bit settings give a single sample even if three are set: 3 samples at 1 bit become 1,
  // while 3 samples at 8 bits stay 3.
  pRequest->lSamplesPerPixel = m_lSamplesPerPixel == 1 || m_lBitsPerSample == 1 ? 1 : 3;
  pRequest->lXResolution = kScanAheadResolution;
  pRequest->lYResolution = kScanAheadResolution;
  pRequest->lDitherMode = 0;
  return pRequest;
}

// lBrightness is only compared with kBrightnessRaised and is not itself sent. With bNoRescan set,
// the mode and windows go out but no scan is started.
void SDKDriverC::ScanAhead(const FILTERIMAGEREQUEST* pRequest, int32_t lBinaryKind, PageBuffer* pBuffer,
                           int32_t lBrightness, int32_t bNoRescan) {
  using namespace km::driver;
  DriverPrivateData& d = *pM;
  const ScanAheadImage image(SettingLong(TagMember::SamplesPerPixel), SettingLong(TagMember::BitsPerSample));
  const bool scanAheadTag = SettingLong(TagMember::ScanAhead) == 1;
  WriteLog(scanAheadTag ? "Scan Ahead ON" : "Scan Ahead OFF");
  const bool front = d.m_bFrontSide != 0;
  const bool duplex = d.m_bDuplex != 0;
  // Polled between the device steps, so a cancel takes effect at the next check and leaves by
  // exception; iLine only marks the place in the log.
  auto cancelCheck = [&](int iLine) {
    if (!m_bScanCancel) return;
    LogPrintf("ReSampling(%d) : throw %d", iLine, static_cast<int>(ZON_ERR_CANCEL));
    throw ZON_ERR_CANCEL;
  };

  // A caller's buffer asks for the unit check only if it is empty and the side is the front;
  // without one, the current side's own page buffer decides.
  const bool checkUnit = pBuffer ? pBuffer->GetSize() == 0 && front
                                 : (front ? !HoldsPage(d.m_pPageFrontImageBuffer) : !HoldsPage(d.m_pPageBackImageBuffer));
  if (!d.m_ScannerState.bParameterSet) {
    ScanReadPanel();
    cancelCheck(338);
    if (!d.m_ScannerState.bStartParameterSet && checkUnit) {
      CheckUnitReady();
      ModeSelect();
      AllReset(kStateStartParameterSet, 0);
    }
  }
  // A scan already running outside re-sampling keeps its mode and windows. The panel read above
  // may still have taken place.
  if (d.m_ScannerState.bScan && !d.m_CommandData.ReSamplingMode.IsOn()) return;

  // The pass's values; without a request every value is 0, which SET WINDOW takes from the
  // settings.
  int32_t bps = 0, spp = 0, xres = 0, yres = 0, brightness = 0, dropOut = 0, dropOutRgb = 0, dropOutRange = 0;
  if (pRequest) {
    // Only -1 marks a field left open: an X resolution of -1 becomes 100, while 0 stays 0.
    auto orDefault = [](int32_t lValue, int32_t lDefault) { return lValue == -1 ? lDefault : lValue; };
    bps = orDefault(pRequest->lBitsPerSample, 1);
    spp = orDefault(pRequest->lSamplesPerPixel, 1);
    xres = orDefault(pRequest->lXResolution, 100);
    yres = orDefault(pRequest->lYResolution, 100);
    brightness = orDefault(pRequest->alField9To22[kRequestBrightness], 0);
    dropOut = orDefault(pRequest->alField9To22[kRequestDropOutCode], 0);
    dropOutRgb = orDefault(pRequest->alField9To22[kRequestDropOutRgb], 0);
    dropOutRange = orDefault(pRequest->alField9To22[kRequestDropOutRange], 0);
  }
  cancelCheck(384);
  DefineScanMode(scanAheadTag ? 1 : 0, spp, bps, dropOut, dropOutRgb, dropOutRange);
  d.m_bScanAheadActive = scanAheadTag ? 1 : 0;
  cancelCheck(392);

  {
    // Held over both window commands of a duplex page, so nothing else that takes this lock can
    // come between the front and the back.
    CCritSecLock lock(d.m_csPanelSettings);
    SetWindowParam param{};
    param.bBack = 0;
    param.bReSampling = 1;
    param.lSamplesPerPixel = spp;
    param.lBitsPerSample = bps;
    param.lXResolution = xres;
    param.lYResolution = yres;
    param.lBinaryKind = lBinaryKind;
    param.lBrightness = brightness;
    // Replaces the request's brightness with the manual setting plus 30 percent of the maximum,
    // capped there. With a maximum of 255, a manual value of 128 gives 204, and 200 would give 276
    // and is cut to 255.
    if (lBrightness == kBrightnessRaised) {
      const int32_t limit = d.m_BrightnessRange.lMaximum;
      const int32_t raised = static_cast<int32_t>(SettingLong(TagMember::BrightnessManual) + 0.3 * limit);
      param.lBrightness = std::min(raised, limit);
    }
    // While a scan runs, only the current side's window is sent again, even for a duplex page.
    if (d.m_ScannerState.bScan) {
      param.bBack = front ? 0 : 1;
      SetWindowData(&param);
    } else if (duplex) {
      // One setting serves both sides as the page's start found it (SidesCanShareSettings).
      d.m_bSharedWindowSettings = d.m_bSideSettingsEqual;
      try {
        param.bBack = 0;
        SetWindowData(&param);
        param.bBack = 1;
        SetWindowData(&param);
      } catch (...) {
        // The shared mark is meant for this pair of windows alone, so it is cleared on the failure
        // path as well as after success.
        d.m_bSharedWindowSettings = 0;
        throw;
      }
      d.m_bSharedWindowSettings = 0;
    } else {
      param.bBack = front ? 0 : 1;
      SetWindowData(&param);
    }
  }
  // The argument is chosen from the state before this call: the first set-up is recorded as
  // kStateParameterSet, a repeated one as the re-sampling state.
  AllReset(d.m_ScannerState.bParameterSet ? kStateReSamplingParameterSet : kStateParameterSet, 0);
  cancelCheck(442);

  if (bNoRescan) return;
  if (d.m_ScannerState.bScan) {
    ReScanSCSI_Scan(front, &d.m_CommandData.ReSamplingMode.lState);
    AllReset(kStateReSamplingScan, 0);
  } else if (d.m_ScannerState.bParameterSet) {
    PageProcessingSet(duplex ? 1 : 0, front ? 1 : 0);
    AllReset(kStateScan, 0);
  }
}

// Returns true in every case; without a list pOut is left untouched. Otherwise only its
// resolutions, samples and bits are written, so the caller must have initialised the rest.
bool SDKDriverC::GetHeavistImageScan(const HEAVYIMAGEINFO* pStart, PageBufferList* pList, FILTERIMAGEREQUEST* pOut) {
  if (!pList) return true;
  HEAVYIMAGEINFO heaviest = pStart ? *pStart : HEAVYIMAGEINFO{};
  auto fold = [&](int32_t lBps, int32_t lSpp, int32_t lXResolution, int32_t lYResolution, int32_t lDither) {
    HEAVYIMAGEINFO one{};
    one.lBps = lBps;
    one.lSpp = lSpp;
    one.lXResolution = lXResolution;
    one.lYResolution = lYResolution;
    one.bHasDither = 1;
    one.lDither = lDither;
    // heaviest is both an operand and the destination, so each fold builds on the result of the
    // ones before it.
    CompareHeavyImages(&one, &heaviest, &heaviest);
  };
  for (DWORD i = 0; i < pList->GetCount(); ++i) {
    const PageRecord* pRecord = pList->Find(i);
    // A record that already has its image needs no scan and adds nothing to the request.
    if (!pRecord || pRecord->GetImage(false)) continue;
    const FILTERIMAGEREQUEST& r = pRecord->m_Param;
    fold(r.lBitsPerSample, r.lSamplesPerPixel, r.lXResolution, r.lYResolution, r.lDitherMode);
  }
  // The detections that are on, each made for its fold alone (its library loaded while it lives):
  // its image is the pass's image request while it is folded.
  auto foldDetection = [&](CFilterStepBase& detection) {
    // m_pImageRequest points at this local copy, so it is set back to null before the copy goes
    // out of scope.
    const FILTERIMAGEREQUEST request = *detection.GetImageRequest();
    pM->m_pImageRequest = &request;
    fold(request.lBitsPerSample, request.lSamplesPerPixel, request.lXResolution, request.lYResolution,
         request.lDitherMode);
    pM->m_pImageRequest = nullptr;
  };
  const int32_t xres = SettingResolution(TagMember::XResolution);
  const int32_t yres = SettingResolution(TagMember::YResolution);
  if (SettingLong(TagMember::TagAutoSize) != 0 && SettingLong(TagMember::TagAutoSizeMedthod) == 1) {
    CDetectWidthDll width(true);
    foldDetection(width);
  }
  if ((SettingLong(TagMember::TagReadPage) & km::driver::kReadPageBlankSkip) != 0) {
    CBlankPageDll blank(km::driver::kBlankPassPosition, km::driver::kBlankPassLevel, 0);
    foldDetection(blank);
  }
  if (SettingLong(TagMember::TagDeleteHole) != 0) {
    CImgDeleteHole hole(xres, yres);
    foldDetection(hole);
  }
  if (SettingLong(TagMember::RecognizeDirection) != 0) {
    CRecognizeDirectionDll direction;
    foldDetection(direction);
  }
  // Text enhancement counts as 8-bit, one-sample input whatever format the settings ask for;
  // otherwise the output format itself joins the fold.
  if (SettingLong(TagMember::FilterTextEnhanced) != 0) {
    fold(8, 1, xres, yres, 0);
  } else {
    fold(SettingLong(TagMember::BitsPerSample), SettingLong(TagMember::SamplesPerPixel), xres, yres, 0);
  }
  if (pOut) {
    pOut->lXResolution = heaviest.lXResolution;
    pOut->lYResolution = heaviest.lYResolution;
    pOut->lSamplesPerPixel = heaviest.lSpp;
    // The depth is fixed at 8 bits whatever the fold found: a heaviest image of 1 bit is still
    // requested with 8.
    pOut->lBitsPerSample = 8;
  }
  if (GetWriteLogMode() != 0) {
    WriteLog("GetHeavistImageScan returns");
    DumpHeavyImage(heaviest);
  }
  return true;
}

void SDKDriverC::ScanAheadHeaviest() {
  HEAVYIMAGEINFO heaviest{};
  GetHeavistImageMulti(&heaviest);
  SetScanSides(pM->m_bDuplex != 0, pM->m_bFrontSide != 0);
  auto record = std::make_unique<CFilterParams>();
  ScanForwardTagsPage(record.get(), 0, 0, 0, 0, 0);
  auto list = std::make_unique<PageBufferList>();
  LogPrintf("new CFilterParams is 0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(list.get())));
  PrepareFilterParams(record.get(), list.get());
  // Only the record's data is released here; the list filled from it is still needed for the
  // decision and the fold below.
  FreeFilterParamsData(record.get());
  if (DecideReSampling(list.get()) && !pM->m_ScannerState.bScan) {
    FILTERIMAGEREQUEST request{};
    GetHeavistImageScan(&heaviest, list.get(), &request);
    // The -1 is not the raised code, so the brightness stays the request's 0, and the final 0 lets
    // the scan start.
    ScanAhead(&request, 0, nullptr, -1, 0);
  }
}

// Gives up without scanning if blank-page skipping is on or either side already holds a page.
void SDKDriverC::StartScanIfIdle(int32_t lCode, int32_t /*lUnused*/) {
  DriverPrivateData& d = *pM;
  if ((SettingLong(TagMember::TagReadPage) & km::driver::kReadPageBlankSkip) != 0) return;
  if (HoldsPage(d.m_pPageFrontImageBuffer) || HoldsPage(d.m_pPageBackImageBuffer)) return;
  // Comes before the state and lCode tests, so a front page gets its sheet check even when no scan
  // follows, and a missing sheet can leave here by exception.
  if (d.m_bFrontSide) PageStartCheck(0, 0, 0);
  if (d.m_ScannerState.bParameterSet || d.m_ScannerState.bScan) return;
  if (lCode != 3) return;
  ScanAhead(nullptr, 0, nullptr, -1, 0);
  d.m_bPrescan = 0;
}
