// The filter thread's seams around the chains: an image is laid over each block's bytes as the
// record describes them, JPEG data is joined into one message (the JPEG steps replace them).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKTrace.h"
#include "platform/threads.h"

namespace {

LONG WholeOf(const SDKHostRational& ratio) { return ratio.lDenominator ? ratio.lNumerator / ratio.lDenominator : 0; }

}  // namespace

SDKQueueC* SDKDriverC::FilterInputQueue() { return m_PageFlow.GetCustomFilterInput(); }

// The block's lines as the scanner sent them: lTransferSync bytes per plane line, lTrueSpp planes
// per line (one line of lTransferSync x lTrueSpp bytes in pixel order for chunky colour), the
// polarity marked inverted for photometric interpretation 0.
CImageInfo* SDKDriverC::CreateImageFromMsgData(SDKMsgDataBaseC* pMsg, CFilterParams* pTIP) {
  if (!pMsg || !pTIP || pMsg->GetSize() < 1 || pTIP->lTransferSync <= 0) return nullptr;
  const LONG lSpp = pTIP->lTrueSpp > 0 ? pTIP->lTrueSpp : 1;
  const bool bChunky = lSpp == 3 && pTIP->lPlanar == 1;
  const LONG lSync = bChunky ? pTIP->lTransferSync * lSpp : pTIP->lTransferSync;
  const LONG lHeight = static_cast<LONG>(pMsg->GetSize() / static_cast<uint32_t>(pTIP->lTransferSync * lSpp));
  auto image = std::make_unique<CImageInfo>(pTIP->lWidth, lSync, lHeight, pTIP->lBps, lSpp,
                                            bChunky ? PIXEL_ORDER : PLANE_ORDER);
  const size_t bytes = std::min<size_t>(image->BufferSize(), pMsg->GetSize());
  if (bytes) std::memcpy(image->Buffer(), pMsg->GetPtr(), bytes);
  image->SetResolution(WholeOf(pTIP->ratXRes), WholeOf(pTIP->ratYRes));
  image->MarkInverted(pTIP->lPhotometric == 0);
  return image.release();
}

void SDKDriverC::ReleaseFilterImage(CFilterParams* pTIP) {
  if (pTIP) pTIP->ClearTwoChannel();
}

SDKMsgDataBaseC* SDKDriverC::JpegIn(SDKMsgDataListC* pList, CFilterParams*, int32_t, PageBufferList*) {
  if (!pList || pList->IsEmpty()) return nullptr;
  return pList->GetAllData(0, nullptr, SDK_TRACE_FILT_THRD);
}

CImageInfo* SDKDriverC::DecompressJpegPage(SDKMsgDataBaseC*, CFilterParams*) {
  WriteLog("DecompressJpegPage: no JPEG decoder");
  return nullptr;
}

