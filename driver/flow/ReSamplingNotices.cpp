// The re-sampled detections of the size notice (code 200), the blank skip (code 600) and the
// text direction (code 7): each asks the scanner for the page again in the image its detection
// needs and works on that image.
#include <algorithm>
#include <memory>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/imaging/DetectionBinders.h"
#include "driver/object/PageFinish.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr int32_t kAutoSizeGuideMethod = 2;
constexpr DWORD kTakeOverPiece = 0x10000;
// The rows of the page the text direction is looked for in, at most.
constexpr LONG kDirectionRowsMax = 10000;

// `side` takes over what `from` holds: its data (a piece at a time, so a spilled buffer is read
// back as it is written), line length and depth, page image, filter record and marks; `from`
// keeps its data.
void TakeOverPageBuffer(PageBuffer& side, PageBuffer& from) {
  side.Clear();
  std::vector<BYTE> piece(std::min<DWORD>(kTakeOverPiece, std::max<DWORD>(1, from.GetSize())));
  from.SetPointer(0, nullptr, 0);
  for (DWORD left = from.GetSize(); left > 0;) {
    const DWORD n = std::min<DWORD>(left, static_cast<DWORD>(piece.size()));
    from.Read(piece.data(), n);
    side.Write(piece.data(), n);
    left -= n;
  }
  side.SetPointer(0, nullptr, 0);
  side.lLineBytes = from.lLineBytes;
  side.lBitsPerSample = from.lBitsPerSample;
  side.bJpeg = from.bJpeg;
  side.pPage = from.pPage;
  from.pPage = nullptr;
  side.pParams = std::move(from.pParams);
  side.bImageFilterDone = 1;
}

}  // namespace

void SDKDriverC::ReScanSizeNotice(PageBufferList* pList, uint8_t bFlag) {
  DriverPrivateData& d = *pM;
  if (SettingLong(TagMember::TagAutoSize) == 0) {
    WriteLog("ReScan SizeNotice Not AutoSize");
    return;
  }
  if (!HasSizeNotice()) return;
  const bool front = d.m_bFrontSide != 0;
  if (d.m_ScanArea[front ? 0 : 1].bSizeNotice) {
    WriteLog("ReScanSizeNotice skip (lpScanArea->bSizeNotice)");
    return;
  }
  WriteLog("ReScanSizeNotice START");
  // The side is measured anew: corners still held for it are the sheet before's (a pass of the
  // other side reads this side again after its page has finished), and this pass reads its own.
  d.m_DeskewInfo[front ? 0 : 1].Clear();
  // The width detection's image is the image request of this pass; the detection goes with the
  // pass.
  CDetectWidthDll width(true);
  const FILTERIMAGEREQUEST request = *width.GetImageRequest();
  d.m_pImageRequest = &request;
  PageBuffer* pBuffer = (front ? d.m_pPageFrontImageBuffer : d.m_pPageBackImageBuffer).get();
  const int32_t lFlag = pList ? 1 : 0;
  try {
    if (SettingLong(TagMember::TagAutoSizeMedthod) != kAutoSizeGuideMethod) {
      ScanAhead(&request, 0, nullptr, -1, 0);
    } else if (bFlag) {
      const FILTERIMAGEREQUEST lightest = km::driver::LightestImageRequest();
      ScanAhead(&lightest, 0, nullptr, -1, 0);
    } else {
      ScanAhead(nullptr, 0, nullptr, -1, 0);
    }
    pBuffer->Clear();
    pBuffer->SetMemoryLimit(km::driver::DetectionBufferLimit());
    ImageDataReceive(&request, lFlag, pBuffer, 0, 0, 0, 0, 0, 0);
    SizeNoticeProc(lFlag, &request, pBuffer, bFlag);
    DataErase(0, front ? 1 : 0, front ? 0 : 1);
  } catch (int32_t code) {
    d.m_pImageRequest = nullptr;
    if (code == ZON_ERR_ENDZONE) return;
    DataErase(0, front ? 1 : 0, front ? 0 : 1);
    throw;
  }
  d.m_pImageRequest = nullptr;
}

void SDKDriverC::ReScanDirectionNotice(PageBufferList* /*pList*/) {
  DriverPrivateData& d = *pM;
  DirectionResult& result = d.m_DirectionResult;
  if (SettingLong(TagMember::RecognizeDirection) == 0 || result.bAngleKnown) return;
  WriteLog("ReScanDirectionNotice");
  CRecognizeDirectionDll direction;
  const FILTERIMAGEREQUEST request = *direction.GetImageRequest();
  d.m_pImageRequest = &request;
  const bool front = d.m_bFrontSide != 0;
  PageBuffer temp;
  try {
    ScanAhead(&request, 0, nullptr, -1, 0);
    temp.SetMemoryLimit(km::driver::DetectionBufferLimit());
    ImageDataReceive(&request, 0, &temp, request.lXResolution, 1, 1, request.lSamplesPerPixel,
                     request.lBitsPerSample, 0);
    SetScanSides(d.m_bDuplex != 0, front);
    CFilterParams& record = temp.Params();
    ScanForwardTagsPage(&record, 0, request.lXResolution, 0, request.lSamplesPerPixel, request.lBitsPerSample);
    // The page is looked at as the scanner sent it, not cut to a detected size.
    record.dwScannerState &= ~km::driver::state::kAutoSize;
    ReScanNotifyHook(&record, request.lXResolution);
    FilterPageBuffer(&temp, &record, 0);
    WriteDebugImage("direction.bmp", temp.pPage);

    int32_t lResult = -1, lDirection = 0;
    if (CImageInfo* pImage = temp.pPage) {
      pImage->SetResolution(request.lXResolution, request.lYResolution);
      if (pImage->Height() > kDirectionRowsMax) pImage->SetHeight(kDirectionRowsMax);
      if (pImage->Bps() == 1 && pImage->Spp() == 1) pImage->SetNormal(true);
      IMAGEINFOHEADER header{};
      pImage->CopyHeader(&header);
      header.dwSize = sizeof(header);
      // A page the library cannot read whole is tried once more on its left half.
      for (int attempt = 0; attempt < 2; ++attempt) {
        lResult = direction.Recognize(&header, &lDirection);
        LogPrintf("CRecognizeDirection return %d (direction=%d)", static_cast<int>(lResult), static_cast<int>(lDirection));
        if (lResult == 0 || header.lWidth / 2 <= 0) break;
        header.lWidth /= 2;
      }
    }
    if (lResult == 0) {
      SetSettingLong(TagMember::RecognizedAngle, std::max<int32_t>(1, km::driver::RecognizedAngleCode(true, lDirection)));
      result.bAngleKnown = 1;
      result.lAngle = lDirection;
    } else {
      // Nothing read: the page keeps the turn the settings give it.
      SetSettingLong(TagMember::RecognizedAngle, SettingLong(TagMember::TotalOrientation));
      result.bAngleKnown = 0;
      result.lAngle = 0;
    }
    result.bRecognised = 1;
    temp.DeletePage("ReSampling(610) : delete MultiScanImageData.pPage 0x%08x");
    temp.Clear();
  } catch (int32_t code) {
    temp.DeletePage("ReSampling(614) : delete MultiScanImageData.pPage 0x%08x");
    temp.Clear();
    d.m_pImageRequest = nullptr;
    if (code == ZON_ERR_ENDZONE) return;
    throw;
  }
  d.m_pImageRequest = nullptr;
}

// The page filter parameters stand for the notice's flag: with them the side's detected area is
// brought to the settings' resolution before the window's scan area is restored from it.
void SDKDriverC::ReScanBlankSkipCodeNotice(PageBufferList* pList) {
  DriverPrivateData& d = *pM;
  if ((SettingLong(TagMember::TagReadPage) & km::driver::kReadPageBlankSkip) == 0) return;
  WriteLog("ReScanBlankSkipCodeNotice START");
  CBlankPageDll blank(km::driver::kBlankPassPosition, km::driver::kBlankPassLevel, 0);
  const FILTERIMAGEREQUEST request = *blank.GetImageRequest();
  d.m_pImageRequest = &request;
  const bool front = d.m_bFrontSide != 0;
  ScanArea& area = d.m_ScanArea[front ? 0 : 1];
  const bool autoSize = SettingLong(TagMember::TagAutoSize) != 0;
  const bool detect = (autoSize && !area.bSizeNotice && GetReSamplingAutoSizeOnly(0) == 0) ||
                      (SettingLong(TagMember::RecognizeDirection) != 0 && !d.m_DirectionResult.bAngleKnown);
  // The page goes into the driver's kept buffer, empty at every start. One kept under another
  // memory limit is made again: its memory was reserved for the old limit, and the page must
  // spill where a new buffer's would.
  const DWORD dwLimit = km::driver::DetectionBufferLimit();
  if (d.m_pBlankSkipImageBuffer && d.m_pBlankSkipImageBuffer->GetMemoryLimit() != dwLimit)
    d.m_pBlankSkipImageBuffer.reset();
  PageBuffer* temp = &PageBufferIn(d.m_pBlankSkipImageBuffer);
  temp->Clear();
  try {
    ScanAhead(&request, 0, nullptr, -1, 0);
    temp->SetMemoryLimit(dwLimit);
    const bool noticed = area.bSizeNotice != 0;
    ImageDataReceive(&request, 0, temp, request.lXResolution, detect ? 1 : 0, 1, request.lSamplesPerPixel,
                     request.lBitsPerSample, 0);
    // A size the receive noticed is kept at the scan's resolution: the window's scan area is put
    // back from it, as after a size this pass finds itself, so the passes after it (the text
    // direction's, the page's own) read the paper, not the area before it was measured.
    if (!noticed && area.bSizeNotice)
      RestoreScanArea(GetWindowValue(), nullptr, SettingResolution(TagMember::XResolution),
                      SettingResolution(TagMember::YResolution));
    SetScanSides(d.m_bDuplex != 0, front);
    CFilterParams& record = temp->Params();
    ScanForwardTagsPage(&record, 0, request.lXResolution, 0, request.lSamplesPerPixel,
                        request.lBitsPerSample);
    ReScanNotifyHook(&record, request.lXResolution);
    // The re-sent page's extent, before the chain cuts it.
    const int32_t bits = std::max(1, request.lBitsPerSample) * std::max(1, request.lSamplesPerPixel);
    const int32_t pageWidth = temp->lLineBytes * 8 / bits;
    const int32_t pageLength = temp->lLineBytes > 0 ? static_cast<int32_t>(temp->GetSize()) / temp->lLineBytes : 0;
    FilterPageBuffer(temp, &record, 0);
    WriteDebugImage("blankskip.bmp", temp->pPage);

    if (autoSize && !area.bSizeNotice && temp->pPage) {
      // The page the chain cut out, widened by the margin inside the re-sent page.
      const int32_t xres = request.lXResolution > 0 ? request.lXResolution : SettingResolution(TagMember::XResolution);
      const int32_t yres = request.lYResolution > 0 ? request.lYResolution : SettingResolution(TagMember::YResolution);
      const int32_t m = SettingLong(TagMember::Marginmm) * 10 * xres / 254;
      const km::driver::PixelArea cut{temp->pPage->XOffset(), temp->pPage->YOffset(), temp->pPage->Width(),
                                      temp->pPage->Height()};
      const km::driver::PixelArea widened = km::driver::WidenInsidePage(cut, m, pageWidth, pageLength);
      area.lXPosition = widened.lLeft;
      area.lYPosition = widened.lTop;
      area.lWidth = widened.lWidth;
      area.lLength = widened.lLength;
      area.lResolution = xres;
      area.lYResolution = yres;
      area.bSizeNotice = 1;
      // The guide procedure's mark: its detected area is placed by the announced offset.
      if (SettingLong(TagMember::TagAutoSizeMedthod) == 2) area.bUseOffset = 1;
      ReScanImageDetect(xres, pList ? 1 : 0);
      RestoreScanArea(GetWindowValue(), nullptr, 0, 0);
    }
    // The side's page buffer takes the filtered page over with the data it was made from: a buffer
    // holds a page while it holds data, and the blank test and the erase after it look there.
    PageBuffer* pSide = (front ? d.m_pPageFrontImageBuffer : d.m_pPageBackImageBuffer).get();
    TakeOverPageBuffer(*pSide, *temp);
    temp->Clear();
  } catch (int32_t code) {
    temp->DeletePage("ReSampling(1361) : delete MultiScanImageData.pPage 0x%08x");
    temp->Clear();
    d.m_pImageRequest = nullptr;
    if (code == ZON_ERR_ENDZONE) return;
    throw;
  }
  d.m_pImageRequest = nullptr;
}

void SDKDriverC::ReScanAutoColorImageReceive(int32_t /*lUnused*/, int32_t lFlag, const FILTERIMAGEREQUEST* pRequest,
                                             PageBuffer* pBuffer) {
  DriverPrivateData& d = *pM;
  if (!d.m_pcAutoColor || !pBuffer) return;
  WriteLog("ReScanAutoColorImageReceive START");
  WriteLog("ReScanPatchCodeNotice Start");
  d.m_pImageRequest = pRequest;
  const bool front = d.m_bFrontSide != 0;
  const ScanArea& area = d.m_ScanArea[front ? 0 : 1];
  const bool detect = (SettingLong(TagMember::TagAutoSize) != 0 && !area.bSizeNotice && GetReSamplingAutoSizeOnly(0) == 0) ||
                      (SettingLong(TagMember::RecognizeDirection) != 0 && !d.m_DirectionResult.bAngleKnown);
  const int32_t xres = pRequest ? pRequest->lXResolution : 0;
  const int32_t spp = pRequest ? pRequest->lSamplesPerPixel : 0;
  const int32_t bps = pRequest ? pRequest->lBitsPerSample : 0;
  try {
    ScanAhead(pRequest, 0, nullptr, -1, 0);
    pBuffer->SetMemoryLimit(km::driver::DetectionBufferLimit());
    ImageDataReceive(pRequest, lFlag, pBuffer, xres, detect ? 1 : 0, 1, spp, bps, 0);
  } catch (int32_t code) {
    pBuffer->DeletePage("ReSampling(501) : delete lpScanImageData->pPage 0x%08x");
    pBuffer->Clear();
    if (code != ZON_ERR_ENDZONE) {
      d.m_pImageRequest = nullptr;
      throw;
    }
  }
  SetScanSides(d.m_bDuplex != 0, front);
  CFilterParams& record = pBuffer->Params();
  ScanForwardTagsPage(&record, 0, xres, 0, spp, bps);
  ReScanNotifyHook(&record, xres);
  // The image is the page's as the request had it sent.
  if (pBuffer->pPage)
    pBuffer->pPage->SetResolution(SDKRatC(record.ratXRes).ToLong(), SDKRatC(record.ratYRes).ToLong());
  // The colour and patch-code detections run in the page filter chain.
  FilterPageBuffer(pBuffer, &record, 0);
  d.m_pImageRequest = nullptr;
}
