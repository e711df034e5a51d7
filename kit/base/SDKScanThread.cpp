// The batch's threads: the scan thread's body, the filter threads' starters, and their end.
#include <new>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKPageFlowC.h"
#include "kit/base/SDKScanStepsC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/handles.h"
#include "platform/threads.h"

DWORD SDKPageFlowC::ScanPagesThreadProc(LPVOID pParam) {
  static_cast<SDKPageFlowC*>(pParam)->ScanPagesThread();
  return 0;
}

// A filter thread's failure ends the batch like a scan thread's: its code goes to the host as an
// error message in the thread's output queue, so the host is not left waiting.
static void RunFilterBody(SDKQueueC* pOutput, const char* pszName, void (*body)(SDKScanStepsC&), SDKScanStepsC& steps) {
  try {
    body(steps);
  } catch (int32_t code) {
    SDKPrint(SDK_TRACE_FILT_THRD, "%s finishing with Error %d\n", pszName, code);
    if (code != 0 && pOutput) pOutput->PutBuffer(new (std::nothrow) SDKMsgErrorC(code));
  }
}

DWORD SDKPageFlowC::FilterThreadProc(LPVOID pParam) {
  auto* flow = static_cast<SDKPageFlowC*>(pParam);
  RunFilterBody(flow->m_pFilterOutput, "RunFilterPages", [](SDKScanStepsC& s) { s.RunFilterPages(); },
                flow->m_Steps);
  flow->SignalFilterDone();
  return 0;
}

void SDKPageFlowC::CreateFilterEvents() {
  m_hFilterStartEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_hFilterDoneEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

void SDKPageFlowC::SignalFilterDone() {
  if (m_hFilterDoneEvent) SetEvent(m_hFilterDoneEvent);
}

DWORD SDKPageFlowC::CustomFilterThreadProc(LPVOID pParam) {
  auto* flow = static_cast<SDKPageFlowC*>(pParam);
  RunFilterBody(flow->m_pCustomFilterOutput, "CustomFilterPages", [](SDKScanStepsC& s) { s.CustomFilterPages(); },
                flow->m_Steps);
  return 0;
}

DWORD SDKPageFlowC::PostFilterThreadProc(LPVOID pParam) {
  auto* flow = static_cast<SDKPageFlowC*>(pParam);
  RunFilterBody(flow->m_pPostFilterOutput, "PostFilterPages", [](SDKScanStepsC& s) { s.PostFilterPages(); },
                flow->m_Steps);
  return 0;
}

void SDKPageFlowC::ScanPagesThread() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  m_Driver.m_dwOwnerThreadId.store(GetCurrentThreadId());
  m_Steps.ScanThreadStarted();
  if (m_hFilterStartEvent) SetEvent(m_hFilterStartEvent);
  try {
    try {
      m_Steps.NotifyScanState(1);
      m_Driver.LockDeviceThrow();
      // One read memo for the batch: each step's own scope goes on with what the steps before it
      // worked out (the settings a page reads again at every step, the panel's records), and a
      // store, on this thread or another, drops what it reaches as it does within a step.
      SDKReadMemoC::Scope batchMemo(&m_Driver);
      m_Steps.ScanPages(dwPagesToScan, dwFlags);
    } catch (const std::bad_alloc&) {
      throw ZON_ERR_NOMEM;
    }
    SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPagesThread finishing with ScanDone message\n");
    m_ScanQueue.PutBuffer(new (std::nothrow) SDKMsgScanDoneC);
  } catch (int32_t code) {
    SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPagesThread finishing with Error %d\n", code);
    if (code != 0) {
      m_ScanQueue.PutBuffer(new (std::nothrow) SDKMsgErrorC(code));
    } else if (!m_ScanQueue.EndQueued()) {
      // A 0 normally follows an end the batch loop queued itself; without one the host would
      // wait for ever, so the batch ends here.
      SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPagesThread queuing ScanDone after a thrown 0\n");
      m_ScanQueue.PutBuffer(new (std::nothrow) SDKMsgScanDoneC);
    }
  }
  if (m_hFilterStartEvent) {
    SDKPrint(SDK_TRACE_SCAN_THRD, "Scan Thread waiting for IP thread to uninitialize COM");
    WaitForSingleObject(m_hFilterDoneEvent, INFINITE);
    SDKPrint(SDK_TRACE_SCAN_THRD, "Scan Thread done waiting for IP thread to uninitilize COM");
    CloseHandle(m_hFilterStartEvent);
    CloseHandle(m_hFilterDoneEvent);
    m_hFilterStartEvent = nullptr;
    m_hFilterDoneEvent = nullptr;
  }
  m_Driver.m_bScanning.store(false);
  m_Steps.ScanThreadFinished();
  m_Driver.m_dwOwnerThreadId.store(0);
  DeleteTagVersions();
  bool noticed = true;
  try {
    m_Steps.NotifyScanState(0);
  } catch (int32_t) {
    noticed = false;
  }
  if (noticed) {
    try {
      m_Driver.UnlockDeviceThrow();
    } catch (int32_t) {
    }
  }
  SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPagesThread now really returning.\n");
}

void SDKPageFlowC::StopScanThreads() {
  if (!m_Driver.m_bScanStop.load()) m_Steps.SetScanCancel();
  int32_t ahead = m_ScanQueue.GetPagesScannedAhead();
  if (ahead >= 0 && ahead <= 100) {
    for (int32_t i = 0; i < ahead + 5; ++i) m_ScanQueue.FinishedWindow();
  }
  for (HANDLE* h : {&m_hScanThread, &m_hFilterThread, &m_hCustomFilterThread, &m_hPostFilterThread}) {
    if (!*h) continue;
    WaitForSingleObject(*h, INFINITE);
    CloseHandle(*h);
    *h = nullptr;
  }
  m_Steps.WaitFilterChain();
  // Without a scan thread (pages from a container) nobody closed the kit filter thread's events.
  for (HANDLE* h : {&m_hFilterStartEvent, &m_hFilterDoneEvent}) {
    if (!*h) continue;
    CloseHandle(*h);
    *h = nullptr;
  }
  m_Driver.m_bScanCancel.store(false);
}

bool SDKPageFlowC::FilterThreadRunning() const {
  for (HANDLE h : {m_hFilterThread, m_hCustomFilterThread, m_hPostFilterThread})
    if (h && WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return true;
  return false;
}
