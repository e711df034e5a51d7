// The end of a batch level, the clearing of pages scanned ahead, and the cancel and stop
// requests.
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKPageFlowC.h"
#include "kit/base/SDKScanStepsC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"

// An end the next element sends back while it ends its level is refused: it would close a level
// more than the host asked.
int32_t SDKPageFlowC::EndLevel(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  // Stays first: it throws ZON_ERR_PARAM before the scan is cancelled or the level is touched.
  m_Driver.RefuseFromChain("EndLevel");
  int32_t state = ScanStateValue();
  // In any other state pages are still under way. The clearing leaves the state at ScanIdle, so
  // the ESTACK loop below is then skipped.
  if (state != ScanIdle && state != ScanStart) {
    SDKPrint(SDK_TRACE_OPAL_MSG, "End Stack/Page/Zone called prematurely; cancelling scan\n");
    ScanAheadClearInternal();
  }
  SDKNextElement& next = m_Driver.m_Next[m_Driver.m_nLevel];
  // The send picks its record by m_nLevel, so the level is lowered only afterwards. Ending level 2
  // sends through m_Next[2], zeroes that handle and leaves level 1. The record of level 0 keeps
  // its handle, since no level below it was opened to fill it.
  if (next.dwHandle != 0) {
    m_Driver.SendRequestToNext(wCode, lParam1, lParam2);
    if (m_Driver.m_nLevel > 0) next.dwHandle = 0;
  }
  if (m_Driver.m_nLevel > 0) --m_Driver.m_nLevel;
  // Pages and zones are finished here; only the end of a stack waits for the pipeline.
  if (wCode != ZON_DRV_ESTACK) return 0;

  SDKPrint(SDK_TRACE_OPAL_MSG, "ESTACK called\n");
  while (ScanStateValue() != ScanIdle) {
    // The tag cases leave the message to ApplyTag and go on waiting; the other cases delete it
    // themselves and leave the loop.
    SDKMsgC* msg = TakeAppMessage("AppQueue");
    switch (msg->GetType()) {
      case SDK_MSG_TAG_LONG:
        SDKPrint(SDK_TRACE_OPAL_MSG, "ESTACK got SDK_MSG_TAG_LONG; setting\n");
        ApplyTag(msg, false);
        break;
      case SDK_MSG_TAG_ASCII:
        ApplyTag(msg, false);
        break;
      case SDK_MSG_TAG_RAT:
        SDKPrint(SDK_TRACE_OPAL_MSG, "ESTACK got SDK_MSG_TAG_RAT; setting\n");
        ApplyTag(msg, false);
        break;
      case SDK_MSG_SCAN_DONE:
        SDKPrint(SDK_TRACE_SCAN_APP, "EStack got SDK_MSG_SCAN_DONE; cleaning up");
        delete msg;
        StopScanThreads();
        SetScanStateValue(ScanIdle);
        m_Steps.ResetScanWindow();
        return 0;
      case SDK_MSG_NEXTPAGE:
        delete msg;
        SDKPrint(SDK_TRACE_OPAL_MSG, "ESTACK got SDK_MSG_NEXTPAGE; returning\n");
        // ScanStart is a state EndLevel accepts without cancelling, and the scan threads are not
        // stopped here, so the scan can go on with the next batch.
        SetScanStateValue(ScanStart);
        return 0;
      case SDK_MSG_ERROR: {
        // The code is copied out because the message is deleted before the throw.
        int32_t code = static_cast<SDKMsgErrorC*>(msg)->GetCode();
        delete msg;
        // A batch separator ends only this batch, so the threads keep running. It is still thrown
        // to the caller, like a real error.
        if (code == ZON_ERR_BATCHSEP) {
          SetScanStateValue(ScanStart);
        } else {
          StopScanThreads();
          SetScanStateValue(ScanIdle);
        }
        SDKPrint(SDK_TRACE_OPAL_MSG, "ESTACK got error %d; throwing\n", code);
        m_Steps.ResetScanWindow();
        throw code;
      }
      default:
        delete msg;
        ScanAheadClearInternal();
        throw ZON_ERR_SOFTWARE;
    }
  }
  return 0;
}

// The count is read before the clearing resets it, so the result is what an earlier clearing
// drained. If that one drained 3 windows and this one drains 2, the call returns 3 and leaves 2 in
// m_iPagesCleared.
int32_t SDKPageFlowC::ScanAheadClear() {
  int32_t result = m_iPagesCleared;
  m_iPagesCleared = 0;
  SDKPrint(SDK_TRACE_OPAL_MSG, "ScanAheadClear returning %d", result);
  ScanAheadClearInternal();
  m_ScanQueue.ClearPagesScannedAhead();
  return result;
}

void SDKPageFlowC::ScanAheadClearInternal() {
  SDKPrint(SDK_TRACE_SCAN_APP, "Called ScanAheadClearInternal");
  m_iPagesCleared = 0;
  if (ScanStateValue() != ScanIdle) {
    // The cancel goes first, because the loop ends only on a message that closes the scan.
    m_Steps.SetScanCancel();
    bool ended = false;
    while (!ended) {
      // The draining waits only on the pipeline: the host's yield callback is not called.
      SDKMsgC* msg = TakeAppMessage("AppQueue", false);
      switch (msg->GetType()) {
        case SDK_MSG_ERROR: {
          int32_t code = static_cast<SDKMsgErrorC*>(msg)->GetCode();
          m_Steps.ResetScanWindow();
          SDKPrint(SDK_TRACE_SCAN_APP, "ScanAheadClearInternal got SDK_MSG_ERROR(%d)", code);
          // A batch separator does not end the scan: the messages of later batches are still to be
          // drained.
          ended = code != ZON_ERR_BATCHSEP;
          break;
        }
        case SDK_MSG_SCAN_DONE:
          m_Steps.ResetScanWindow();
          SDKPrint(SDK_TRACE_SCAN_APP, "ScanAheadClearInternal got SDK_MSG_SCAN_DONE");
          ended = true;
          break;
        case SDK_MSG_WINDOW_DONE:
          SDKPrint(SDK_TRACE_SCAN_APP, "ScanAheadClearInternal got SDK_MSG_WINDOW_DONE");
          // Each finished window is reported to the queue even though its page is dropped, and
          // counts as one page cleared.
          m_ScanQueue.FinishedWindow();
          ++m_iPagesCleared;
          break;
        default:
          SDKPrint(SDK_TRACE_SCAN_APP, "ScanAheadClearInternal got message=%d", msg->GetType());
          break;
      }
      delete msg;
    }
    StopScanThreads();
    SetScanStateValue(ScanIdle);
  }
  // A message PutData still held belongs to the batch just ended.
  delete m_pCurrentMsg;
  m_pCurrentMsg = nullptr;
  // Also reached when the state was already ScanIdle and the block above was skipped.
  StopScanThreads();
}

// Drains only the given queue. Unlike the overload above, it neither counts windows nor reports
// them to m_ScanQueue, and it leaves the threads, the scan state and m_pCurrentMsg as they are.
void SDKPageFlowC::ScanAheadClearInternal(SDKQueueC& queue) {
  SDKPrint(SDK_TRACE_SCAN_APP, "Called ScanAheadClearInternal for a particular queue");
  if (ScanStateValue() != ScanIdle) m_Steps.SetScanCancel();
  // Returns only on SDK_MSG_SCAN_DONE or an error other than ZON_ERR_BATCHSEP, even if the state
  // was ScanIdle at entry, so the queue must still deliver one of them.
  for (;;) {
    SDKMsgC* msg = queue.GetBuffer(0, nullptr, SDK_TRACE_SCAN_APP);
    int32_t type = msg->GetType();
    bool ended = false;
    if (type == SDK_MSG_ERROR) {
      int32_t code = static_cast<SDKMsgErrorC*>(msg)->GetCode();
      SDKPrint(SDK_TRACE_SCAN_APP, "ScanAheadClearInternal got SDK_MSG_ERROR(%d)", code);
      ended = code != ZON_ERR_BATCHSEP;
      if (ended) m_Steps.ResetScanWindow();
    } else if (type == SDK_MSG_SCAN_DONE) {
      SDKPrint(SDK_TRACE_SCAN_APP, "ScanAheadClearInternal got SDK_MSG_SCAN_DONE");
      m_Steps.ResetScanWindow();
      ended = true;
    } else if (type == SDK_MSG_WINDOW_DONE) {
      SDKPrint(SDK_TRACE_SCAN_APP, "ScanAheadClearInternal got SDK_MSG_WINDOW_DONE");
    } else {
      SDKPrint(SDK_TRACE_SCAN_APP, "ScanAheadClearInternal got message=%d", type);
    }
    delete msg;
    if (ended) return;
  }
}

// Only raises the flag: nothing is drained or waited for here, and the scan state stays as it is.
void SDKPageFlowC::SetScanCancel() {
  SDKPrint(SDK_TRACE_SCAN_APP, "SetScanCancel called");
  m_Driver.m_bScanCancel.store(true);
}

// A flag separate from the cancel one. The current state is logged but not tested, so the request
// is recorded in any state.
void SDKPageFlowC::SetScanStop() {
  SDKPrint(SDK_TRACE_SCAN_APP, "SetScanStop called with current state == %d", ScanStateValue());
  m_Driver.m_bScanStop.store(true);
}
