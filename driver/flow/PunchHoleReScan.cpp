// The punch-hole pass: the held page read again in the image form the hole removal works on,
// put through the page filter chain and left in the page buffers; the scan panel's prescan of
// it; whether re-sampling serves the hole removal alone.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageRecords.h"
#include "driver/flow/FilterProcessGuard.h"
#include "driver/flow/ReSampling.h"
#include "driver/object/HeavyImage.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "driver/settings/ScanControlSettings.h"
#include "kit/base/ZonCodes.h"
#include "platform/errors.h"

namespace {

constexpr int32_t kReceiveModeHole = 9;         // the read-again and filter steps of this pass
constexpr int32_t kRequestNeutral = 128;        // brightness and contrast of the pass's image
constexpr int32_t kDitherTwoImage = 2;          // the Dither choice that asks for a second image
constexpr int32_t kTextEnhancedTwoImage = 2;    // FilterTextEnhancedMode that asks for it too
constexpr uint32_t kClearReSamplingScan = 0x100;
constexpr int32_t kBlankSkipByScanner = 1;      // TagBlankSkipMode

}  // namespace

FILTERIMAGEREQUEST SDKDriverC::DeleteHoleRequest(const FILTERIMAGEREQUEST& caller) {
  FILTERIMAGEREQUEST r;
  ResetFilterImageRequest(r);
  const bool bitsOpen = caller.lBitsPerSample == -1;
  r.lBitsPerSample = bitsOpen ? 1 : caller.lBitsPerSample;
  r.lSamplesPerPixel = bitsOpen ? 1 : caller.lSamplesPerPixel;
  r.lXResolution = caller.lXResolution;
  r.lYResolution = caller.lYResolution;
  r.alField9To22[0] = kRequestNeutral;
  r.alField9To22[1] = kRequestNeutral;
  r.lDitherMode = 0;
  return r;
}

bool SDKDriverC::IsTwoImageMode() {
  return DitherChoiceIndex() == kDitherTwoImage ||
         (SettingLong(TagMember::FilterTextEnhancedEx) != 0 &&
          SettingLong(TagMember::FilterTextEnhancedMode) == kTextEnhancedTwoImage);
}

bool SDKDriverC::ScannerSendsGreyFor(int32_t lSamplesPerPixel, int32_t lBitsPerSample) {
  return lSamplesPerPixel == 1 && lBitsPerSample == 1 && SettingLong(TagMember::RuvDeskew) != 0;
}

void SDKDriverC::DeleteHoleReSample(PageBufferList* pFilterData) {
  DriverPrivateData& d = *pM;
  // Everything read goes to the spill file at once.
  PageBuffer temp;
  temp.SetMemoryLimit(1);
  AllReset(0, kClearReSamplingScan);
  ScanAhead(nullptr, 0, &temp, -1, 0);
  ImageDataReceive(nullptr, 0, &temp, 0, 0, 0, 0, 0, 0);
  SetScanSides(d.m_bDuplex != 0, d.m_bFrontSide != 0);
  CFilterParams record;
  ScanForwardTagsPage(&record, 0, 0, 0, 0, 0);
  CImageInfo* pFiltered = nullptr;
  {
    FilterProcessGuard guard(*this, &record);
    CImageInfo* pLoaded = LoadJpegPage(&temp, &record);
    if (!pLoaded) throw ZON_ERR_NOMEM;
    CImageInfo* pPrepared = PrepareFilterImage(pLoaded, &record, record.pFrontBackShadingData);
    if (!pPrepared) throw ZON_ERR_NOMEM;
    std::unique_ptr<CImageInfo> prepared(pPrepared);
    temp.SetPointer(0, nullptr, 0);
    try {
      temp.Write(prepared->Buffer(), prepared->BufferSize());
    } catch (int32_t code) {
      LogPrintf("DeleteHole(32) : lpScanDataPointer->Write throw %d (LastError = %d)", static_cast<int>(code),
                static_cast<int>(GetLastError()));
      throw;
    }
    record.lTransferSync = prepared->Sync();
    record.lBps = prepared->Bps();
    record.dwScannerState2 |= km::driver::state::kDeleteHole2;
    pFiltered = PageFilterProcess(prepared.release(), &record, nullptr, pFilterData);
    if (!pFiltered) throw ZON_ERR_NOMEM;
  }
  PageBuffer& side = PageBufferIn(d.m_bFrontSide ? d.m_pPageFrontImageBuffer : d.m_pPageBackImageBuffer);
  side.DeletePage();
  side.pPage = pFiltered;
  side.bImageFilterDone = 1;
  side.m_bActive = true;
  side.bPageResized = 0;
  side.Params() = record;
}

// The page filter parameters stand for the pass's flag: a caller that hands them on asks the
// size notice of the reads to take the pass's image request.
void SDKDriverC::ReScanDeleteHole(const FILTERIMAGEREQUEST* pRequest, PageBufferList* pList) {
  DriverPrivateData& d = *pM;
  if (SettingLong(TagMember::TagDeleteHole) == 0) return;
  if (SettingLong(TagMember::TagBlankSkipMode) == kBlankSkipByScanner && SettingLong(TagMember::TagBlankSkip) != 0)
    return;
  const BYTE savedSide = d.m_bFrontSide;
  // The pass's reads measure the sheet's corners too (at the end of each read), through its own
  // 100 dpi window and for the side after the current one. Its image is not straightened
  // (mode 9), and a page reads its corners through its own window: the records are left as the
  // pass found them, so that no page, least of all the next sheet's, takes corners it did not
  // measure.
  // With automatic size the side after the current one is read through the current side's
  // detected area, the page's own window: the pass's image is laid on the page as it stands
  // (mode 9 takes it from its top left corner), not as the window that measures the sheet from
  // 10 mm before its edge sees it. That side's own record comes back afterwards, for its page
  // to be measured itself.
  struct KeptRecords {
    DeskewInfo info[2];
    LONG window[2][2];
    ScanArea area[2];
  } kept;
  for (int side = 0; side < 2; ++side) {
    kept.info[side] = d.m_DeskewInfo[side];
    kept.window[side][0] = d.m_alDeskewWindow[side][0];
    kept.window[side][1] = d.m_alDeskewWindow[side][1];
    kept.area[side] = d.m_ScanArea[side];
  }
  auto restore = [&] {
    d.m_bFrontSide = savedSide;
    for (int side = 0; side < 2; ++side) {
      d.m_DeskewInfo[side] = kept.info[side];
      d.m_alDeskewWindow[side][0] = kept.window[side][0];
      d.m_alDeskewWindow[side][1] = kept.window[side][1];
      d.m_ScanArea[side] = kept.area[side];
    }
  };
  const int32_t current = savedSide ? 0 : 1;
  if (SettingLong(TagMember::TagAutoSize) != 0 && d.m_ScanArea[current].bSizeNotice &&
      !d.m_ScanArea[1 - current].bSizeNotice)
    d.m_ScanArea[1 - current] = d.m_ScanArea[current];
  WriteLog("ReScanDeleteHole Proc Start");
  FILTERIMAGEREQUEST request;
  if (pRequest) {
    request = DeleteHoleRequest(*pRequest);
  } else {
    FILTERIMAGEREQUEST open;
    ResetFilterImageRequest(open);
    request = DeleteHoleRequest(open);
  }
  // The buffer the filter step of this pass takes: the side after the current one.
  auto otherSide = [&]() -> PageBuffer* {
    return (d.m_bFrontSide ? d.m_pPageBackImageBuffer : d.m_pPageFrontImageBuffer).get();
  };
  try {
    if (!ReceiveBothSides(kReceiveModeHole, &request, pList ? 1 : 0)) {
      restore();
      return;
    }
    ImageFilterPass(kReceiveModeHole, &request, nullptr, nullptr, true);
    if (PageBuffer* pBack = otherSide()) WriteDebugImage("DeleteHoleAppBack.bmp", pBack->pPage);
    if (IsTwoImageMode()) {
      d.m_bFrontSide = d.m_bFrontSide ? 0 : 1;
      request.lXResolution = SettingResolution(TagMember::XResolution);
      request.lYResolution = SettingResolution(TagMember::YResolution);
      ImageFilterPass(kReceiveModeHole, &request, nullptr, nullptr, false);
      if (PageBuffer* pFront = otherSide()) WriteDebugImage("DeleteHoleAppFront.bmp", pFront->pPage);
    }
  } catch (int32_t code) {
    restore();
    LogPrintf("DeleteHole(104) : throw %d", static_cast<int>(code));
    throw;
  }
  restore();
}

void SDKDriverC::DeleteHolePrescan(PageBufferList** ppList) {
  DriverPrivateData& d = *pM;
  if (!ppList) return;
  auto* pList = new PageBufferList;
  *ppList = pList;
  SetScanSides(d.m_bDuplex != 0, d.m_bFrontSide != 0);
  CFilterParams record;
  ScanForwardTagsPage(&record, 0, 0, 0, 0, 0);
  PrepareFilterParams(&record, pList);
  HEAVYIMAGEINFO heavy{};
  GetHeavistImageMulti(&heavy);
  FILTERIMAGEREQUEST request;
  ResetFilterImageRequest(request);
  GetHeavistImageScan(&heavy, pList, &request);
  if (MultiScanMain(ppList, 1)) *ppList = nullptr;
}

bool SDKDriverC::IsReSamplingOnlyForDeleteHole(PageBufferList* pList) {
  DriverPrivateData& d = *pM;
  auto on = [&](TagMember member) { return SettingLong(member) != 0; };
  bool needed = false;
  if (pList) {
    int32_t n = static_cast<int32_t>(pList->GetCount());
    if (on(TagMember::TagDeleteHole)) --n;
    if (pList->HasKey(TagIdOf(TagMember::TagAutoSize))) --n;
    const bool duplex = d.m_bDuplex != 0;
    n += SettingLong(TagMember::WindowCountFront) + (duplex ? SettingLong(TagMember::WindowCountBack) : 0);
    needed = n > (duplex ? 2 : 1);
  }
  const bool reSampling = d.m_CommandData.ReSamplingMode.IsOn();
  const bool blankSkipRead = (SettingLong(TagMember::TagReadPage) & km::driver::kReadPageBlankSkip) != 0;
  if (!needed && on(TagMember::RecognizeDirection)) needed = true;
  if (!needed && ((on(TagMember::FilterEnhancedColor) && d.m_lEnhancedColorOverride == 0) || on(TagMember::TagPreScan)))
    needed = true;
  if (!needed && (on(TagMember::TagAutoSize) || blankSkipRead)) {
    if (SettingLong(TagMember::TagAutoSizeOption) == 1) {
      needed = !d.m_ScanArea[0].bSizeNotice && !d.m_ScanArea[1].bSizeNotice;
    } else {
      needed = reSampling || !IsImageDetectBySoftware() || (!d.m_bScanAheadActive && d.m_ScannerState.bPreScanDoneYes);
    }
    if (blankSkipRead) {
      WriteLog("BlankSkip On");
      needed = needed || reSampling || !IsImageDetectBySoftware();
    }
  }
  if (!needed && SettingLong(TagMember::ScanType) == kScanTypeDuplex) {
    const TagMember compared[] = {TagMember::ModeEx, TagMember::Compression, TagMember::XResolution,
                                  TagMember::YResolution};
    for (TagMember member : compared) {
      const bool plain = member == TagMember::ModeEx || member == TagMember::Compression;
      int32_t front = 0, back = 0;
      {
        WindowGuard guard(*this, 1);
        front = plain ? SettingLong(member) : SettingResolution(member);
        guard.Select(-1);
        back = plain ? SettingLong(member) : SettingResolution(member);
      }
      if (front != back) {
        needed = true;
        break;
      }
    }
  }
  return reSampling && !needed;
}
