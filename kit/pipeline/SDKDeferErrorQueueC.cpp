// The defer-error and threshold stages.
#include "kit/pipeline/SDKDeferErrorQueueC.h"

#include "kit/base/SDKTrace.h"

// Holds back a page's window start and tags until its first data arrives, so that an error before
// that data can replace the page instead of following a half-announced one. m_bHold marks this
// wait and m_Held keeps the messages in order; once the hold ends, the loop hands them out before
// it pulls again. A skip tag sets m_bDiscard, which drops pages' messages until a next-page
// message ends the skip.
SDKMsgC* SDKDeferErrorQueueC::GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  for (;;) {
    if (!m_bHold)
      if (SDKMsgC* held = m_Held.Take()) return held;
    SDKMsgC* msg = SDKScanQueueC::GetBuffer(lTimeout, lpfnYield, lCategory);
    if (!msg) return nullptr;
    switch (msg->GetType()) {
      case SDK_MSG_WINDOW_START:
        m_bHold = true;
        break;
      case SDK_MSG_TAG_LONG:
        if (static_cast<SDKMsgTagLongC*>(msg)->GetTag() == sdkstage::kImageSkip) {
          m_bDiscard = static_cast<SDKMsgTagLongC*>(msg)->GetValue() != 0;
          delete msg;
          // What was already held belongs to the skipped page and goes with it.
          if (m_bDiscard) m_Held.Clear();
          continue;
        }
        break;
      case SDK_MSG_DATA:
      case SDK_MSG_WINDOW_DONE:
        if (m_bDiscard) {
          // The skipped window still counts as finished for the scanner's run-ahead.
          if (msg->GetType() == SDK_MSG_WINDOW_DONE) FinishedWindow();
          delete msg;
          continue;
        }
        m_bHold = false;
        m_Held.PutBuffer(msg);
        continue;
      case SDK_MSG_ERROR:
        if (sdkstage::IsBatchSep(msg)) {
          // A batch separator comes as an error message but does not displace the page: it ends
          // the hold and queues behind what is held.
          if (!m_bHold) return msg;
          m_bHold = false;
          m_Held.PutBuffer(msg);
          continue;
        }
        // An error before the page's first data takes the page's place.
        if (m_bHold) m_Held.Clear();
        return msg;
      case SDK_MSG_SCAN_DONE:
        m_bHold = false;
        m_Held.PutBuffer(msg);
        continue;
      case SDK_MSG_NEXTPAGE:
        if (m_bDiscard) {
          // The message that ends the skip is consumed here; outside a skip it is passed on.
          m_bDiscard = false;
          m_bHold = false;
          delete msg;
          continue;
        }
        return msg;
      default:
        break;
    }
    // Window starts, tags and the other messages.
    if (m_bDiscard) {
      delete msg;
      continue;
    }
    if (m_bHold) {
      m_Held.PutBuffer(msg);
      continue;
    }
    return msg;
  }
}

void SDKThresholdQueueC::PutBuffer(SDKMsgC* pMsg) {
  // Only the trace needs a message to read the type from; a null pointer still reaches the base
  // class.
  if (pMsg) SDKPrint(SDK_TRACE_UNKNOWN, "SDKThresholdQueueC::PutBuffer type %d\n", pMsg->GetType());
  SDKDeferErrorQueueC::PutBuffer(pMsg);
}
