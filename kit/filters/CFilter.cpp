// CBaseFilter and CFilter: a filter's thread and its message handlers.
#include "kit/filters/CFilter.h"

#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "platform/handles.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "platform/threads.h"

// Runs a filter on a thread of its own that takes messages from the input queue, handles them by
// type and puts results on the output queue. StartThread passes the object to ThreadProc, which
// enters RunFilter; CFilter's loop there sends each message through ProcessMessage to its handler.
// The handler's answer steers the loop: -1 drains the rest of the batch, -2 ends the thread,
// anything else goes on. The thread uses the object, so WaitThread must have joined it before the
// filter is destroyed; the destructor merely closes a handle.
CBaseFilter::~CBaseFilter() {
  if (m_hThread) CloseHandle(m_hThread);
}

DWORD CBaseFilter::ThreadProc(LPVOID pParam) {
  static_cast<CBaseFilter*>(pParam)->RunFilter();
  return 0;
}

void CBaseFilter::StartThread() {
  if (m_hThread) {
    // The running thread is kept (and later joined); a second one would lose its handle.
    MessageBox(nullptr, "Filter thread already started", "Error", MB_OK);
    return;
  }
  m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
}

void CBaseFilter::WaitThread() {
  if (!m_hThread) return;
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  // Clearing the handle makes a second wait return at once and lets StartThread run again.
  m_hThread = nullptr;
}

SDKMsgC* CBaseFilter::GetMessage(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  return m_pInput ? m_pInput->GetBuffer(lTimeout, lpfnYield, lCategory) : nullptr;
}

// Takes over the message: it is queued, or deleted when there is no output. Callers must not touch
// it afterwards.
void CBaseFilter::PutMessage(SDKMsgC* pMsg) {
  if (m_pOutput) {
    m_pOutput->PutBuffer(pMsg);
  } else {
    delete pMsg;
  }
}

void CFilter::RunFilter() {
  for (;;) {
    SDKMsgC* msg = GetMessage(-1, nullptr, SDK_TRACE_FILT_THRD);
    if (!msg) return;
    const int32_t answer = ProcessMessage(msg);
    if (answer == -2) return;
    if (answer != -1) continue;
    // Drain: everything up to the batch's end is dropped.
    for (;;) {
      SDKMsgC* dropped = GetMessage(-1, nullptr, SDK_TRACE_FILT_THRD);
      if (!dropped) return;
      const int32_t type = dropped->GetType();
      delete dropped;
      // The ending message is dropped as well and the thread stops, so nothing tells the next
      // stage. A handler that answers -1 must therefore have sent its own error first, as
      // CZonmFilter does.
      if (type == SDK_MSG_ERROR || type == SDK_MSG_SCAN_DONE) return;
    }
  }
}

int32_t CFilter::ProcessMessage(SDKMsgC* pMsg) {
  switch (pMsg->GetType()) {
    case SDK_MSG_WINDOW_START: return WindowStartMessage(pMsg);
    case SDK_MSG_WINDOW_DONE: return WindowDoneMessage(pMsg);
    case SDK_MSG_TAG_LONG: return LongTagMessage(pMsg);
    case SDK_MSG_DATA: return DataMessage(pMsg);
    case SDK_MSG_ERROR: return ErrorMessage(pMsg);
    case SDK_MSG_SCAN_DONE: return ScanDoneMessage(pMsg);
    case SDK_MSG_TAG_ASCII: return AsciiTagMessage(pMsg);
    case SDK_MSG_TAG_RAT: return RatTagMessage(pMsg);
    case SDK_MSG_BARDATAREADY: return BardataReadyMessage(pMsg);
    case SDK_MSG_NEXTPAGE: return NextPageMessage(pMsg);
    case SDK_MSG_ENDORSER_DATA_START: return EndorserDataStartMessage(pMsg);
    case SDK_MSG_ENDORSER_DATA_READY: return EndorserDataReadyMessage(pMsg);
    default: return PassOn(pMsg);
  }
}

int32_t CFilter::LongTagMessage(SDKMsgC* pMsg) { return PassOn(pMsg); }
int32_t CFilter::RatTagMessage(SDKMsgC* pMsg) { return PassOn(pMsg); }
int32_t CFilter::AsciiTagMessage(SDKMsgC* pMsg) { return PassOn(pMsg); }
int32_t CFilter::BardataReadyMessage(SDKMsgC* pMsg) { return PassOn(pMsg); }
int32_t CFilter::EndorserDataStartMessage(SDKMsgC* pMsg) { return PassOn(pMsg); }
int32_t CFilter::EndorserDataReadyMessage(SDKMsgC* pMsg) { return PassOn(pMsg); }
int32_t CFilter::DataMessage(SDKMsgC* pMsg) { return PassOn(pMsg); }
int32_t CFilter::WindowStartMessage(SDKMsgC* pMsg) { return PassOn(pMsg); }
int32_t CFilter::WindowDoneMessage(SDKMsgC* pMsg) { return PassOn(pMsg); }
int32_t CFilter::NextPageMessage(SDKMsgC* pMsg) { return PassOn(pMsg); }

int32_t CFilter::ScanDoneMessage(SDKMsgC* pMsg) {
  PutMessage(pMsg);
  return -2;
}

int32_t CFilter::ErrorMessage(SDKMsgC* pMsg) {
  // Read before PutMessage gives the message away. A batch separator lets the filter carry on with
  // the next batch; other errors end its thread.
  const bool separator = static_cast<SDKMsgErrorC*>(pMsg)->GetCode() == ZON_ERR_BATCHSEP;
  PutMessage(pMsg);
  return separator ? 0 : -2;
}
