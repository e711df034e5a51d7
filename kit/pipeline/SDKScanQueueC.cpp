// SDKScanQueueC: windows scanned ahead and the scan-ahead semaphore.
#include "kit/pipeline/SDKScanQueueC.h"

#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "platform/handles.h"

// Holds the scanning side back once enough windows wait unread. PutBuffer counts a window at its
// start and, after queueing its window done, waits on a semaphore that FinishedWindow releases as
// it lowers the count. SetMaxPagesAhead swaps in a semaphore of another size.
SDKScanQueueC::SDKScanQueueC() { m_hScanAhead.store(CreateSemaphore(nullptr, 0, 1, nullptr)); }

SDKScanQueueC::~SDKScanQueueC() {
  if (HANDLE h = m_hScanAhead.exchange(nullptr)) CloseHandle(h);
}

void SDKScanQueueC::SetMaxPagesAhead(int32_t lPages) {
  if (lPages < 1) lPages = 1;
  // The count starts one below the limit because the wait comes after a window is queued: with 3,
  // two window dones pass and the third blocks until FinishedWindow.
  HANDLE fresh = CreateSemaphore(nullptr, lPages - 1, lPages, nullptr);
  if (HANDLE old = m_hScanAhead.exchange(fresh)) CloseHandle(old);
}

void SDKScanQueueC::FinishedWindow() {
  int32_t ahead = --m_lPagesScannedAhead;
  SDKPrint(SDK_TRACE_UNKNOWN, "FinishedWindow; PagesScannedAhead = %ld\n", static_cast<long>(ahead));
  if (HANDLE h = m_hScanAhead.load()) ReleaseSemaphore(h, 1, nullptr);
}

void SDKScanQueueC::PutBuffer(SDKMsgC* pMsg) {
  if (!pMsg) return;
  int32_t type = pMsg->GetType();
  if (type == SDK_MSG_SCAN_DONE ||
      (type == SDK_MSG_ERROR && static_cast<SDKMsgErrorC*>(pMsg)->GetCode() != ZON_ERR_BATCHSEP))
    m_bEndQueued.store(true);
  if (type == SDK_MSG_WINDOW_START) ++m_lPagesScannedAhead;
  SDKMaxByteQueueC::PutBuffer(pMsg);
  if (type != SDK_MSG_WINDOW_DONE) return;
  SDKPrint(SDK_TRACE_UNKNOWN, "Window Done; PageScannedAhead = %ld; Pause?\n",
           static_cast<long>(m_lPagesScannedAhead.load()));
  if (HANDLE h = m_hScanAhead.load()) WaitForSingleObject(h, INFINITE);
  SDKPrint(SDK_TRACE_UNKNOWN, "Window Done Continuing\n");
}
