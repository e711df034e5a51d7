// The page-size dialog's measurement of the page in the feeder: one page scanned outside a batch
// and run through the page filters, which find the paper on it.
#include <algorithm>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/flow/FilterProcessGuard.h"
#include "driver/flow/ReSampling.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/PageSizeDialog.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

// The first value of a setting's choice: a range's minimum, else its first entry.
int32_t FirstChoiceIndex(const SDKChoiceHolderC& holder) {
  return holder->GetFlags() == ZONCHOICEFLAG_RANGE ? ZON_CHOICE_INDEX_FIRST : 0;
}
int32_t FirstLongChoice(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  return holder.Get() ? static_cast<int32_t>(holder->GetLong(FirstChoiceIndex(holder))) : 0;
}
SDKRatC FirstRationalChoice(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  return holder.Get() ? SDKRatC(holder->GetRational(FirstChoiceIndex(holder))) : SDKRatC(0);
}

// Scans the page in the feeder with the settings as they stand and answers its size in inches:
// the page is read at the scanner's whole width and length, the lines the scanner measured the
// sheet on are kept, and the page filters find the paper on them. Throws the scan's or the
// filters' code.
void MeasurePage(SDKDriverC& driver, SDKRatC& width, SDKRatC& length) {
  DriverPrivateData& d = *driver.pM;
  driver.PageStartCheck(0, 0, 0);
  driver.ScanConditionSetup();
  driver.PageProcessingSet(d.m_bDuplex, d.m_bFrontSide);
  d.m_bInternalScan = 1;
  driver.SetScanSides(d.m_bDuplex != 0, d.m_bFrontSide != 0);
  PageBuffer* pFront = d.m_pPageFrontImageBuffer.get();
  if (!pFront) throw ZON_ERR_PARAM;
  CFilterParams& record = pFront->Params();
  driver.ScanForwardTagsPage(&record, 0, 0, 0, 0, 0);
  try {
    driver.PreScanGetImage(km::driver::kPreScanIntoPageBuffers, nullptr, nullptr);
  } catch (int32_t code) {
    if (code != ZON_ERR_ENDZONE) throw;
  }
  // The first page buffer that holds data.
  PageBuffer* pBuffer = nullptr;
  for (PageBuffer* p : {pFront, d.m_pPageBackImageBuffer.get()}) {
    if (p && p->GetSize() != 0) {
      pBuffer = p;
      break;
    }
  }
  if (!pBuffer) throw ZON_ERR_PARAM;
  const int32_t lXResolution = driver.Tags().XResolution.GetRational(0).ToLong();
  const int32_t lYResolution = driver.Tags().YResolution.GetRational(0).ToLong();
  if (lXResolution <= 0 || lYResolution <= 0) throw ZON_ERR_RESOLUTION;

  // The scanner reads its whole window while it measures: the lines before the sheet's leading
  // edge and past its trailing edge are backing, and with them the page filters, which find the
  // paper column by column, would find neither its length nor its width. The image holds the
  // lines where the scanner measured the sheet (its top margin counted, as the size notice
  // counts it).
  driver.SizeDetectProc(0, lXResolution, lYResolution);
  const SDKRatC* paper = d.m_HardPaperSizeDetect;
  const SDKRatC yres(lYResolution);
  const LONG lPaperTop = ((paper[1] + d.m_PaperMargins[1]) * yres).ToLong();
  const LONG lPaperEnd = ((paper[1] + paper[3] + d.m_PaperMargins[1]) * yres).ToLong();

  FilterProcessGuard filters(driver, &record);
  // The buffer's lines as one image: a line holds every sample plane of the transfer width.
  const int32_t lLineBytes = driver.ComputeImageBytes(record.lTransferSync, 1, record.lSpp);
  if (lLineBytes <= 0) throw ZON_ERR_SOFTWARE;
  const bool bChunky = record.lPlanar == 1 || record.lPlanar == 5000;
  const LONG lHeight = static_cast<LONG>(pBuffer->GetSize() / static_cast<DWORD>(lLineBytes));
  std::unique_ptr<CImageInfo> page(driver.LoadRawPage(pBuffer, record.lWidth, record.lTransferSync, lHeight,
                                                      record.lBps, record.lSpp, bChunky ? PIXEL_ORDER : PLANE_ORDER));
  if (!page) throw ZON_ERR_NOMEM;
  const LONG lTop = std::clamp<LONG>(lPaperTop, 0, lHeight);
  const LONG lEnd = lPaperEnd > lTop ? std::min<LONG>(lPaperEnd, lHeight) : lHeight;
  page->SetSubImage(0, lTop, page->Width(), lEnd - lTop);
  page->SetResolution(lXResolution, lYResolution);
  std::unique_ptr<CImageInfo> prepared(driver.PrepareFilterImage(page.release(), &record, nullptr));
  if (!prepared) throw ZON_ERR_NOMEM;
  // The page filters find the paper and leave its size in the record.
  std::unique_ptr<CImageInfo> filtered(driver.PageFilterProcess(prepared.release(), &record, nullptr, nullptr));
  if (!filtered) throw ZON_ERR_NOMEM;
  width = SDKRatC(record.lAddScaleWidth, lXResolution);
  length = SDKRatC(record.lAddScaleLength, lYResolution);
}

}  // namespace

namespace km::driver {

int32_t SDKCustomAutoSize(SDKDriverBaseC* pDriver, HWND /*hButton*/) {
  auto* pModel = dynamic_cast<SDKDriverC*>(pDriver);
  if (!pModel || !pModel->pM) return ZON_ERR_PARAM;
  SDKDriverC& driver = *pModel;
  PelmoTagSetC& tags = driver.Tags();
  driver.TagSaveValue(0);
  // The sides' scan areas are the batch's: the measurement's own are made and dropped here.
  DriverPrivateData& d = *driver.pM;
  const ScanArea sideAreas[2] = {d.m_ScanArea[0], d.m_ScanArea[1]};
  d.m_ScanArea[0].Clear();
  d.m_ScanArea[1].Clear();
  SDKRatC width, length;
  int32_t lResult = 0;
  try {
    tags.SamplesPerPixel = FirstLongChoice(tags.SamplesPerPixel);
    tags.BitsPerSample = FirstLongChoice(tags.BitsPerSample);
    tags.XResolution = FirstRationalChoice(tags.XResolution);
    tags.YResolution = FirstRationalChoice(tags.YResolution);
    tags.ScanAhead = 0;
    tags.TagAutoSize = 1;
    tags.ScanType = 0;
    if (driver.IsSimulated()) driver.FreeSimulationImage();
    MeasurePage(driver, width, length);
  } catch (int32_t code) {
    lResult = code;
  } catch (const std::bad_alloc&) {
    lResult = ZON_ERR_NOMEM;
  }
  LogPrintf("SDKCustomAutoSize %d", static_cast<int>(lResult));
  // The sheet out, the scanner and the page variables back to their start, every setting as it
  // was.
  d.m_bInternalScan = 0;
  driver.ClearPageBuffers(1, 1);
  driver.ScanCancelCommon();
  d.m_ScanArea[0] = sideAreas[0];
  d.m_ScanArea[1] = sideAreas[1];
  driver.TagRestoreValue(0);
  if (lResult == 0) {
    tags.CustomPageWidthInch = width;
    tags.CustomPageLengthInch = length;
  }
  return lResult;
}

}  // namespace km::driver
