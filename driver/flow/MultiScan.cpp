// The multi-scan hand-over: the punch-hole entry of a page's filter list gets its re-scanned
// images and the list goes to the filter thread; the ends of a batch while the driver ends; the
// separator page of the colour-case batch separation.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/PageRecords.h"
#include "driver/filter/PageTags.h"
#include "driver/flow/ScannerState.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr DWORD kEndDriverWaitMs = 60000;
constexpr int32_t kSeparatorDataOnly = 100;
constexpr int32_t kSeparatorJpeg = 6;  // Compression: JPEG
constexpr uint32_t kLinePiece = 0x2000;

unsigned ListAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The buffer's page image given up to the caller: the buffer lets go of pixels it may share with
// the image and forgets it; the caller then empties the buffer.
CImageInfo* TakePageOf(std::unique_ptr<PageBuffer>& slot) {
  if (!slot) return nullptr;
  CImageInfo* pImage = slot->pPage;
  slot->Reset();
  slot->pPage = nullptr;
  return pImage;
}

}  // namespace

bool SDKDriverC::MultiScanMain(PageBufferList** ppList, int32_t lKeep) {
  DriverPrivateData& d = *pM;
  if (CheckDetectPageType() || !ppList || !*ppList) return false;
  PageBufferList* pList = *ppList;
  if (pList->GetCount() == 0 || IsBlankSkipActive(true)) {
    if (SettingLong(TagMember::TagSpreadSize) == 0) {
      LogPrintf("delete *ppFilterParams 0x%08x", ListAddress(pList));
      delete pList;
      *ppList = nullptr;
    }
    return false;
  }
  WriteLog("MultiScanMain");
  bool passed = false;
  if (!pList->HasFrontImage(0)) {
    PageRecord* pEntry = pList->Find(0);
    d.m_pImageRequest = &pEntry->m_Param;
    if (SettingLong(TagMember::TagSpreadSize) == 0) {
      try {
        ReScanDeleteHole(&pEntry->m_Param, pList);
      } catch (int32_t) {
        d.m_pImageRequest = nullptr;
        throw;
      }
      CImageInfo* pBack = TakePageOf(d.m_pPageBackImageBuffer);
      CImageInfo* pFront = TakePageOf(d.m_pPageFrontImageBuffer);
      // Emptied and no longer marked as holding a page: the page's own read comes from the
      // scanner, not from what the pass left here.
      ClearPageBuffers(1, 1);
      pEntry->SetImages(pBack, pFront);
      passed = true;
    }
    d.m_pImageRequest = nullptr;
  }
  bool taken = false;
  if (lKeep == 0 && passed) {
    if (!CheckDetectPageType()) {
      auto* pTag = new SDKMsgTagLongC(TAG_RV_DRIVER_IMAGEDATA, static_cast<void*>(pList));
      try {
        PutBufferToQueue(&QueueScan(), pTag);
      } catch (...) {
        delete pTag;
        throw;
      }
    } else {
      // No message takes the list: it ends here, and the caller holds nothing.
      LogPrintf("delete *ppFilterParams 0x%08x", ListAddress(pList));
      delete pList;
    }
    *ppList = nullptr;
    AllReset(km::driver::kStateMultiScanDone, 0);
    taken = true;
  }
  LogPrintf("MultiScanMain return %d", taken ? 1 : 0);
  return taken;
}

void SDKDriverC::MeasureAheadonpagescanByEndDriver() {
  if (!IsScanning()) return;
  WriteLog("MeasureAheadonpagescanByEndDriver Start");
  auto* pError = new SDKMsgErrorC(ZON_ERR_CANCEL);
  try {
    PutBufferToQueue(&QueueScan(), pError);
  } catch (...) {
    delete pError;
    throw;
  }
  WriteLog("MeasureAheadonpagescanByEndDriver WaitForSingleObject");
  if (HANDLE hEnd = std::atomic_ref<HANDLE>(pM->m_hEndEvent).load()) WaitForSingleObject(hEnd, kEndDriverWaitMs);
  WriteLog("MeasureAheadonpagescanByEndDriver End");
}

void SDKDriverC::BatchSeparationByCaseColorMode(int32_t lMode) {
  WriteLog("BatchSeparationByCaseColorMode Start");
  // The scan area's width in inches at the X resolution, in whole pixels.
  const int32_t w = (SettingRational(TagMember::ImageWidthInch) * SettingRational(TagMember::XResolution)).ToLong();
  const int32_t bps = SettingLong(TagMember::BitsPerSample);
  const int32_t spp = SettingLong(TagMember::SamplesPerPixel);
  const int32_t compression = SettingLong(TagMember::Compression);
  auto put = [&](SDKMsgC* pMsg) {
    try {
      PutBufferToQueue(&QueueScan(), pMsg);
    } catch (...) {
      delete pMsg;
      throw;
    }
  };
  if (lMode != kSeparatorDataOnly) {
    put(new SDKMsgTagLongC(INTERNAL_TAG_PROCESS_THIS_PAGE, 0));
    put(new SDKMsgTagLongC(256, w));
    put(new SDKMsgTagLongC(257, 1));
    put(new SDKMsgTagLongC(286, SettingLong(TagMember::XPosition)));
    put(new SDKMsgTagLongC(287, SettingLong(TagMember::YPosition)));
    const SDKRatC rx = SettingRational(TagMember::XResolution);
    const SDKRatC ry = SettingRational(TagMember::YResolution);
    put(new SDKMsgTagRatC(282, rx.GetNumerator(), rx.GetDenominator()));
    put(new SDKMsgTagRatC(283, ry.GetNumerator(), ry.GetDenominator()));
    put(new SDKMsgTagLongC(258, bps));
    put(new SDKMsgTagLongC(277, spp));
    if (CheckImageType(2)) {
      put(new SDKMsgTagLongC(262, 2));
      put(new SDKMsgTagLongC(284, 1));
    }
    put(new SDKMsgTagLongC(259, compression));
  }
  if (compression == kSeparatorJpeg) {
    SDKMsgDataBaseC* pJpeg = CreateJpegImage(w, 1, bps, spp);
    if (!pJpeg) throw ZON_ERR_NOMEM;
    put(pJpeg);
  } else {
    const bool bitonal = bps == 1 && spp == 1;
    const int32_t lineBytes = bitonal ? ((w + 7) / 8 + 3) / 4 * 4 : (w + 3) / 4 * 4 * spp;
    // The zero line in messages of at most kLinePiece bytes.
    for (int32_t left = lineBytes; left > 0;) {
      auto* pLine = new SDKMsgDataC<kLinePiece>();
      const uint32_t size = static_cast<uint32_t>(std::min<int32_t>(left, kLinePiece));
      std::memset(pLine->GetPtr(), 0, size);
      pLine->SetSize(size);
      put(pLine);
      left -= static_cast<int32_t>(size);
    }
  }
  WriteLog("BatchSeparationByCaseColorMode End");
}
