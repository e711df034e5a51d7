// The model's size notice: the paper the scanner measured on the current side becomes the side's
// size record and the window's scan area.
#include <algorithm>
#include <cstdlib>

#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"

#include "classlib/DriverLog.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr int32_t kAutoSizeGuide = 2;      // TagAutoSizeMedthod: the guide procedure

// value x rational, truncated toward zero.
int32_t TimesRational(int64_t llValue, const SDKRatC& rational) {
  if (rational.GetDenominator() == 0) return 0;
  return static_cast<int32_t>(llValue * rational.GetNumerator() / rational.GetDenominator());
}

}  // namespace

bool SDKDriverC::SizeNoticeProc(int32_t lFlag, const FILTERIMAGEREQUEST* /*pRequest*/, PageBuffer* pBuffer,
                                int32_t /*lUnused*/) {
  return SizeNotice(lFlag, 0, pBuffer);
}

void SDKDriverC::TraceSizeNoticeProcedure() {
  const bool autoSizeOnly = GetReSamplingAutoSizeOnly(0) == 1;
  if (SettingLong(TagMember::TagAutoSizeMedthod) == kAutoSizeGuide && autoSizeOnly) {
    WriteLog("ReScan Front SizeNotice Guide Proc");
  } else if (autoSizeOnly) {
    WriteLog("ReScan Front SizeNotice ImageDetect Proc");
  } else {
    WriteLog("ReScan Front SizeNotice not m_bReSamplingAutoSizeOnly");
  }
}

bool PelmoDriverC::SizeNotice(int32_t lFlag, int32_t /*lUnused*/, PageBuffer* pBuffer) {
  DriverPrivateData& d = *pM;
  const bool reSampling = d.m_CommandData.ReSamplingMode.IsOn();
  const bool front = d.m_bFrontSide != 0;
  ScanArea& area = d.m_ScanArea[front ? 0 : 1];
  if ((!reSampling && SettingLong(TagMember::TagSpreadSize) != 0) || SettingLong(TagMember::TagAutoSize) == 0) {
    WriteLog("ReScan SizeNotice Not AutoSize");
    return area.bSizeNotice != 0;
  }
  if (!HasSizeNotice()) return area.bSizeNotice != 0;
  if (area.bSizeNotice) {
    WriteLog("SizeNotice skip (lpScan->bSizeNotice)");
    return true;
  }

  // The side's size is made at the page's own resolution, the settings'. With the flag the image
  // request is the re-sent page's, whose format the page is cut in (at the resolution the page
  // was sent at), and the size is brought to the settings' resolution at the end: made at the
  // request's resolution first (the width detection's 100 dpi), it would lose up to R/100 - 1
  // lines of the paper at R dpi on the way.
  const int32_t xres = SettingResolution(TagMember::XResolution);
  const int32_t yres = SettingResolution(TagMember::YResolution);
  WriteLog("SizeNotice START");

  // The page the notice is for. With re-sampling on the callers pass no buffer: the current
  // side's then.
  if (reSampling) {
    if (!pBuffer) pBuffer = (front ? d.m_pPageFrontImageBuffer : d.m_pPageBackImageBuffer).get();
  } else {
    pBuffer = d.m_pPageFrontImageBuffer.get();
    ReadPageForSizeNotice();
  }

  if (!area.bSizeNotice) {
    TraceSizeNoticeProcedure();
    ScanArea* pArea = SizeDetectProc(lFlag, xres, yres);
    WriteLog("ReScan Front SizeNotice ImageDetect Proc");
    // The held page is cut where it was sent: at the resolution and in the form of the window it
    // came through. A pass that reads the page again in an image of its own (the blank test's,
    // the punch holes') sends it so, whichever resolution the side's size is kept at; cut at
    // another one, its lines would be read at a width they do not have.
    const SentWindowRecord& window = d.m_CommandData.SentWindow;
    const int32_t cutX = window.lXResolution > 0 ? window.lXResolution : xres;
    const int32_t cutY = window.lYResolution > 0 ? window.lYResolution : yres;
    InquiryInfo info{};
    Inquiry(&info, false);
    const int32_t fullWidth =
        info.wBasicXResolution ? static_cast<int32_t>(static_cast<int64_t>(info.lWindowWidth) * cutX /
                                                      info.wBasicXResolution)
                               : 0;
    const SDKRatC* hard = d.m_HardPaperSizeDetect;
    const int32_t top = TimesRational(cutY, hard[1]) + TimesRational(cutY, d.m_PaperMargins[1]);
    const int32_t bottom =
        TimesRational(cutY, hard[1] + hard[3]) + TimesRational(cutY, d.m_PaperMargins[1]);
    const int32_t left = TimesRational(cutX, hard[0]);
    const int32_t right = TimesRational(cutX, hard[0] + hard[2]);
    if (GetWriteLogMode() != 0)
      LogPrintf("SizeNotice: full width %d, detected (%d,%d)-(%d,%d) @ %d dpi", static_cast<int>(fullWidth),
                static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom),
                static_cast<int>(cutX));
    // A buffer without data (the scan ended before any line) has nothing to cut.
    if (pBuffer && pBuffer->GetSize() != 0)
      CutBufferedPageToPaper(pBuffer, fullWidth, left, top, right, bottom, cutX, cutY, lFlag);
    pArea->bSizeNotice = 1;
  }
  return ReScanImageDetect(xres, lFlag);
}

void SDKDriverC::CutBufferedPageToPaper(PageBuffer* pBuffer, int32_t lFullWidth, int32_t lLeft, int32_t lTop,
                                        int32_t lRight, int32_t lBottom, int32_t lXResolution, int32_t lYResolution,
                                        int32_t lFlag) {
  DriverPrivateData& d = *pM;
  int32_t spp = SettingLong(TagMember::SamplesPerPixel), bps = SettingLong(TagMember::BitsPerSample);
  if (lFlag && d.m_pImageRequest) {
    // A request that leaves the format open (-1) scans in the settings' format.
    if (d.m_pImageRequest->lSamplesPerPixel > 0) spp = d.m_pImageRequest->lSamplesPerPixel;
    if (d.m_pImageRequest->lBitsPerSample > 0) bps = d.m_pImageRequest->lBitsPerSample;
  }
  // The page is in the form of the window it was sent through (a colour window: 3 samples). A
  // pass that asked for an image of its own (1 bit where the settings scan grey) was sent in that
  // form; the page's own scan is sent as its settings make it (deskew and text enhancement read 8
  // bits of any mode).
  const SentWindowRecord& sent = d.m_CommandData.SentWindow;
  const int32_t sentSpp = sent.SamplesPerPixel();
  const bool eightBits = SettingLong(TagMember::RuvDeskew) != 0 || SettingLong(TagMember::FilterTextEnhanced) != 0;
  const int32_t scanBps = eightBits ? 8 : bps;
  if (sent.lBitsPerPixel > 0 && sent.lXResolution == lXResolution && sent.lYResolution == lYResolution &&
      (sent.lBitsPerPixel != scanBps || sentSpp != spp)) {
    bps = sent.lBitsPerPixel;
    spp = sentSpp;
  }
  SetScanSides(d.m_bDuplex != 0, d.m_bFrontSide != 0);
  CFilterParams& params = pBuffer->Params();
  ScanForwardTagsPage(&params, 0, lXResolution, 0, spp, bps);
  ReScanNotifyHook(&params, lXResolution);
  // The page was scanned at the scanner's whole width: its lines are that wide, and the paper the
  // scanner measured is the part of it that is kept.
  const int32_t width = std::max(lRight - lLeft, 0), length = std::max(lBottom - lTop, 0);
  params.lWidth = params.lScanPageWidth = params.lSensorValidWidth = lFullWidth;
  params.lTransferSync = static_cast<int32_t>((static_cast<int64_t>(lFullWidth) * params.lBps * params.lSpp + 7) / 8);
  params.lLength = length;
  params.lXPosition = lLeft;
  params.lYPosition = lTop;
  params.lAddScaleWidth = params.lTrueWidth = width;
  params.lAddScaleLength = params.lTrueLength = length;
  params.lAbsXPosition = params.lAbsYPosition = 0;
  // Without deskew the cut is made here, not found again from the image. With deskew the page
  // keeps the whole scanned width for the straightening, and the size bit has the straightened
  // page made the size of the paper the corners give: the cut rectangle is the frame around a
  // tilted sheet, not the sheet.
  if (SettingLong(TagMember::RuvDeskew) != 0) {
    params.dwScannerState |= km::driver::state::kSkewCorrect | km::driver::state::kAutoSize;
  } else {
    params.dwScannerState &= ~(km::driver::state::kSkewCorrect | km::driver::state::kAutoSize);
  }
  // Marked filtered only when the chain ran here: the page start does not filter a page so
  // marked again, and one read at another resolution would go on unfiltered.
  if (lXResolution != sent.lXResolution || lYResolution != sent.lYResolution) return;
  FilterPageBuffer(pBuffer, &params, 0);
  if (!pBuffer->pPage || pBuffer->pPage->Height() <= 0) {
    LogPrintf("throw %d", static_cast<int>(ZON_ERR_NOMEM));
    throw ZON_ERR_NOMEM;
  }
  WriteDebugImage("sizedetect.bmp", pBuffer->pPage);
  pBuffer->bImageFilterDone = 1;
  pBuffer->bPageResized = 0;
}

bool SDKDriverC::ReScanImageDetect(int32_t /*lXResolution*/, int32_t lFlag) {
  ScanArea& area = pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1];
  if (!area.bSizeNotice || lFlag == 0) return area.bSizeNotice != 0;
  const int32_t xres = SettingResolution(TagMember::XResolution);
  const int32_t yres = SettingResolution(TagMember::YResolution);
  auto scale = [](int32_t lValue, int32_t lTo, int32_t lFrom) {
    return lFrom == 0 ? lValue : static_cast<int32_t>(static_cast<int64_t>(lValue) * lTo / lFrom);
  };
  const int32_t lFromY = area.lYResolution != 0 ? area.lYResolution : area.lResolution;
  area.lXPosition = scale(area.lXPosition, xres, area.lResolution);
  area.lWidth = scale(area.lWidth, xres, area.lResolution);
  area.lYPosition = scale(area.lYPosition, yres, lFromY);
  area.lLength = scale(area.lLength, yres, lFromY);
  area.lResolution = xres;
  area.lYResolution = yres;
  RestoreScanArea(GetWindowValue(), nullptr, xres, yres);
  return true;
}

int32_t SDKDriverC::ImageDataReceivePlain(int32_t /*lUnused1*/, int32_t /*lUnused2*/, PageBuffer* pBuffer,
                                          int32_t lXResolution, int32_t bDetect, int32_t bSecond,
                                          int32_t lSamplesPerPixel, int32_t lBitsPerSample, int32_t /*lUnused*/) {
  km::driver::ReceiveValues values;
  values.lXResolution = lXResolution;
  values.bSizePending =
      SettingLong(TagMember::TagAutoSize) != 0 && !pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1].bSizeNotice ? 1 : 0;
  values.bDetect = bDetect;
  values.bSecond = bSecond;
  values.lSamplesPerPixel = lSamplesPerPixel;
  values.lBitsPerSample = lBitsPerSample;
  try {
    PreScanGetImage(km::driver::kPreScanIntoBuffer, pBuffer, &values);
  } catch (int32_t code) {
    if (code != ZON_ERR_ENDZONE) throw;
  }
  return 0;
}

void SDKDriverC::PreScanReSample(PageBuffer* pBuffer) {
  if (!pBuffer || SettingLong(TagMember::TagPreScan) == 0) return;
  const int32_t xres = SettingResolution(TagMember::XResolution);
  const int32_t spp = SettingLong(TagMember::SamplesPerPixel);
  const int32_t bps = SettingLong(TagMember::BitsPerSample);
  ReScanAtResolution(xres, spp, bps);
  pBuffer->SetMemoryLimit(km::driver::DetectionBufferLimit());
  ImageDataReceive(nullptr, 0, pBuffer, xres, 0, 0, spp, bps, 0);
}

void SDKDriverC::ImageDataReceive(const FILTERIMAGEREQUEST* pRequest, int32_t lFlag, PageBuffer* pBuffer,
                                  int32_t lXResolution, int32_t bDetect, int32_t bSecond, int32_t lSamplesPerPixel,
                                  int32_t lBitsPerSample, int32_t lUnused) {
  ImageDataReceivePlain(0, 0, pBuffer, lXResolution, bDetect, bSecond, lSamplesPerPixel, lBitsPerSample, lUnused);
  if (SettingLong(TagMember::TagAutoSize) == 0 || GetReSamplingAutoSizeOnly(0) != 0) return;
  if (pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1].bSizeNotice) {
    WriteLog("ImageDataReceive skip (lpScan->bSizeNotice)");
    return;
  }
  SizeNoticeProc(lFlag, pRequest, pBuffer, 0);
}
