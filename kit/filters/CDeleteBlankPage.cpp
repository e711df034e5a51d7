// CDeleteBlankPage: blank pages taken out of the stream.
#include "kit/filters/CDeleteBlankPage.h"

#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/pipeline/SDKScanQueueC.h"

namespace {

// Holds back a page's messages until its window-done message arrives, then forwards them or, for a
// page marked blank, drops them. LongTagMessage picks the blank mark and the scan-ahead switch out
// of the passing tags, WindowDoneMessage decides and Release empties m_Held. m_bLastBlank carries
// the decision on to the next-page message that follows.
constexpr uint16_t kBlankScanAheadTag = 0x50D;
constexpr uint16_t kBlankPageTag = 0x1725;

}  // namespace

CDeleteBlankPage::~CDeleteBlankPage() {
  while (!m_Held.IsEmpty()) delete m_Held.GetBuffer(0, nullptr, SDK_TRACE_FILT_THRD);
}

int32_t CDeleteBlankPage::Hold(SDKMsgC* pMsg) {
  m_Held.PutBuffer(pMsg);
  return 0;
}

int32_t CDeleteBlankPage::LongTagMessage(SDKMsgC* pMsg) {
  auto* tag = static_cast<SDKMsgTagLongC*>(pMsg);
  if (tag->GetTag() == kBlankScanAheadTag) {
    m_bScanAhead = tag->GetValue() != 0;
    SDKPrint(SDK_TRACE_FILT_THRD, "CDeleteBlankPage::LongTagMessage got scanahead forwarded = %ld.",
             static_cast<long>(tag->GetValue()));
  } else if (tag->GetTag() == kBlankPageTag && tag->GetValue() == 1) {
    m_bBlank = true;
    SDKPrint(SDK_TRACE_FILT_THRD, "CDeleteBlankPage::LongTagMessage got blank page.");
  }
  return Hold(pMsg);
}

void CDeleteBlankPage::Release() {
  while (!m_Held.IsEmpty()) {
    SDKMsgC* msg = m_Held.GetBuffer(0, nullptr, SDK_TRACE_FILT_THRD);
    if (!m_bBlank) {
      PutMessage(msg);
      continue;
    }
    if (msg->GetType() == SDK_MSG_TAG_LONG) {
      auto* tag = static_cast<SDKMsgTagLongC*>(msg);
      // Of a blank page just these two tags survive; the rest of what was held is deleted.
      if (tag->GetTag() == TAG_JOBSEPDETECTED || tag->GetTag() == kBlankPageTag) {
        SDKPrint(SDK_TRACE_FILT_THRD, "CDeleteBlankPage::WindowDoneMessage forwarding long tag: %ld.",
                 static_cast<long>(tag->GetTag()));
        PutMessage(msg);
        continue;
      }
    }
    delete msg;
  }
}

int32_t CDeleteBlankPage::WindowDoneMessage(SDKMsgC* pMsg) {
  // Saved before m_bBlank is cleared below, because NextPageMessage runs later and still has to
  // know.
  m_bLastBlank = m_bBlank;
  if (!m_bBlank) {
    SDKPrint(SDK_TRACE_FILT_THRD, "CDeleteBlankPage::WindowDoneMessage normal page");
    Release();
    PutMessage(pMsg);
    return 0;
  }
  SDKPrint(SDK_TRACE_FILT_THRD, "CDeleteBlankPage::WindowDoneMessage deleting blank page.");
  Release();
  delete pMsg;
  m_bBlank = false;
  if (m_pScanQueue) m_pScanQueue->FinishedWindow();
  if (!m_bScanAhead) {
    SDKPrint(SDK_TRACE_FILT_THRD, "CDeleteBlankPage::WindowDoneMessage scanahead off, putting ZON_ERR_NOPAGE on queue.");
    // These go straight to the output, so NextPageMessage does not swallow this next-page message,
    // as it does the one arriving for the dropped page.
    PutMessage(new SDKMsgErrorC(ZON_ERR_NOPAGE));
    PutMessage(new SDKMsgNextPageC);
  }
  return 0;
}

int32_t CDeleteBlankPage::NextPageMessage(SDKMsgC* pMsg) {
  if (m_bLastBlank) {
    delete pMsg;
    m_bLastBlank = false;
    return 0;
  }
  return PassOn(pMsg);
}

int32_t CDeleteBlankPage::ErrorMessage(SDKMsgC* pMsg) {
  Release();
  // Cleared after Release, which still reads the flag to choose what goes out ahead of the error.
  m_bBlank = false;
  return CFilter::ErrorMessage(pMsg);
}
