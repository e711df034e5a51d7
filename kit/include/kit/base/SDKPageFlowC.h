// SDKPageFlowC: the hand-over of pages from the scan thread to the host thread.
//
// One page flow belongs to each driver object. It holds the batch's queues and threads and runs
// the host-thread side of scanning:
//   - StartPage sets a batch up (queue limits, queue chain, filter threads, scan thread) and
//     waits for the first window start; PageLoaded answers the host's page-loaded question;
//   - Forward takes a page's parameter tags; PutData copies its image bytes into the host's
//     buffer until the page ends with ZON_ERR_ENDZONE;
//   - EndLevel closes a stack, page or zone level and, at the end of a stack, drains the batch;
//     ScanAheadClear discards pages scanned ahead; StopScanThreads ends a batch's threads;
//   - the scan thread runs the driver's batch loop and queues its end (scan done or error).
// Errors raised on the scan and filter threads arrive as error messages and are thrown again on
// the host thread.
//
// The batch state the rest of the driver reads (ScanState, m_bScanning, m_bScanCancel,
// m_bScanStop, m_dwOwnerThreadId) and the chain records stay the driver's members; the page flow
// works on them. The steps (SDKScanStepsC) are the driver's virtual operations.
//
// Threads: every operation here runs on the host thread except the thread bodies.
#pragma once

#include <cstdint>

#include "kit/base/SDKMsgC.h"
#include "kit/base/ZonCodes.h"
#include "kit/pipeline/SDKMaxByteQueueC.h"
#include "kit/pipeline/SDKScanQueueC.h"
#include "kit/pipeline/SDKWriteDataQueueC.h"
#include "platform/types.h"

class SDKDriverBaseC;
class SDKScanStepsC;

// Flags handed to the batch loop: who set the batch up.
inline constexpr uint32_t SDK_SCAN_FROM_STARTPAGE = 0x2000;
inline constexpr uint32_t SDK_SCAN_FROM_PAGELOADED = 0x1000;

class SDKPageFlowC {
 public:
  SDKPageFlowC(SDKDriverBaseC& driver, SDKScanStepsC& steps);
  // Ends a running batch (cancelled) and deletes the message held for PutData.
  ~SDKPageFlowC();
  SDKPageFlowC(const SDKPageFlowC&) = delete;
  SDKPageFlowC& operator=(const SDKPageFlowC&) = delete;

  // ---- Host messages ----
  // bStart: 1 for the host's start page, 0 from PageLoaded.
  void StartPage(int32_t bStart);
  void Forward();
  // Copies up to wCount bytes of the page into pBuffer: the number copied, or the next
  // element's negative answer; throws ZON_ERR_ENDZONE at the end of the page.
  int32_t PutData(uint8_t* pBuffer, uint16_t wCount);
  // 0 no answer, 1 ZON_DRV_STACKNOPAGE, 2 ZON_DRV_STACKPAGE.
  int32_t PageLoaded(uintptr_t lParam1);
  // ZON_DRV_ESTACK, ZON_DRV_EPAGE, ZON_DRV_EZONE: 0, or a thrown code.
  int32_t EndLevel(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  // The windows the previous clearing discarded; cancels and drains a running batch.
  int32_t ScanAheadClear();

  // ---- Batch control ----
  // Cancels a running batch and takes the host's queue empty up to its end.
  void ScanAheadClearInternal();
  // The same for one queue, whatever the state (a filter thread's input queue when it fails).
  void ScanAheadClearInternal(SDKQueueC& queue);
  // Lets a blocked scan thread go on and waits for the batch's threads.
  void StopScanThreads();
  // The kit's bodies of the driver's cancel and stop requests.
  void SetScanCancel();
  void SetScanStop();
  // CreateVersions / DeleteAlternateVersions on every tag of the driver, in table order.
  void CreateTagVersions();
  void DeleteTagVersions();

  // ---- Settings ----
  // The host's yield callback, as a function or as the handle the host registered it under
  // (0 clears it; an unknown handle is ZON_ERR_PARAM).
  void SetYieldProc(SDKYieldProc lpfn) { lpfnYield = lpfn; }
  void SetYieldHandle(uint32_t dwHandle);
  SDKYieldProc GetYieldProc() const { return lpfnYield; }
  // The windows the scanner may run ahead, and the byte limit of the scan queue and the kit
  // filter's queue in KB (0 means 0x7FFFFFFF bytes).
  void SetQueueLimits(int32_t lPagesAhead, uint32_t dwKBytes);
  // The model's filter thread runs in every batch.
  void SetUseAdditionalFilterThread(bool bUse) { m_bUseAdditionalFilterThread = bUse; }
  // The post filter thread (a second pass-through after the others) runs while set; this driver
  // never sets it.
  void SetUsePostFilterThread(bool bUse) { m_bUsePostFilterThread = bUse; }
  // Pages come from the container queue and no scan thread runs.
  void SetContainerMode(bool bOn) { m_bContainerMode = bOn; }

  // ---- Filter threads ----
  // The kit's filter body that does nothing to the pages: passes every message of pInput on to
  // pOutput, page by page (window start, tags, data, window done, next page), until the batch's
  // end (scan done or an error), which it passes on too. A message out of order is deleted and
  // ZON_ERR_SOFTWARE thrown (the thread then puts that error into pOutput).
  static void PassThroughFilter(SDKQueueC* pInput, SDKQueueC* pOutput, const char* pszWho);

  // ---- Queues and batch values, for the scan steps and the filter threads ----
  // The scan queue: its GetBuffer runs the fix-up stages on the consumer's thread.
  SDKWriteDataQueueC& ScanQueue() { return m_ScanQueue; }
  // Tag messages the page loop applies and forwards after the last side of a sheet.
  SDKQueueC& NextPageQueue() { return m_qNextPage; }
  SDKMaxByteQueueC& FilterQueue() { return m_FilterQueue; }
  SDKMaxByteQueueC& CustomFilterQueue() { return m_CustomFilterQueue; }
  SDKMaxByteQueueC& PostFilterQueue() { return m_PostFilterQueue; }
  SDKMaxByteQueueC& ContainerQueue() { return m_ContainerQueue; }
  SDKQueueC* GetAppQueue() const { return AppQueue; }
  SDKQueueC* GetFilterInput() const { return m_pFilterInput; }
  SDKQueueC* GetFilterOutput() const { return m_pFilterOutput; }
  SDKQueueC* GetCustomFilterInput() const { return m_pCustomFilterInput; }
  SDKQueueC* GetCustomFilterOutput() const { return m_pCustomFilterOutput; }
  SDKQueueC* GetPostFilterInput() const { return m_pPostFilterInput; }
  SDKQueueC* GetPostFilterOutput() const { return m_pPostFilterOutput; }
  // The post filter thread's queue pair, as the page start sets it (for a thread run by hand).
  void SetPostFilterQueues(SDKQueueC* pInput, SDKQueueC* pOutput) {
    m_pPostFilterInput = pInput;
    m_pPostFilterOutput = pOutput;
  }
  HANDLE GetFilterStartEvent() const { return m_hFilterStartEvent; }
  HANDLE GetFilterDoneEvent() const { return m_hFilterDoneEvent; }
  // The kit filter thread run as the last filter of the driver's chain (the driver's
  // CreateMainFilter, at the page start): its queues, and the two events the page start makes
  // for a kit filter thread of its own (manual reset, not set).
  void SetFilterQueues(SDKQueueC* pInput, SDKQueueC* pOutput) {
    m_pFilterInput = pInput;
    m_pFilterOutput = pOutput;
  }
  void CreateFilterEvents();
  // The kit filter thread has ended: the scan thread waits for this before it closes the events.
  void SignalFilterDone();
  uint32_t GetPagesToScan() const { return dwPagesToScan; }
  uint32_t GetScanFlags() const { return dwFlags; }
  bool ScanThreadRunning() const { return m_hScanThread != nullptr; }
  // The last no-page reported to the host is taken as an hour old, so the next page-loaded
  // question goes to the scanner (the driver's start does so).
  void ForgetLastNopage();
  // True while one of the batch's filter threads still runs (asked by the page loop on the scan
  // thread; the handles are set before the scan thread starts and closed after it ended).
  bool FilterThreadRunning() const;

 private:
  static DWORD ScanPagesThreadProc(LPVOID pParam);
  static DWORD FilterThreadProc(LPVOID pParam);
  static DWORD CustomFilterThreadProc(LPVOID pParam);
  static DWORD PostFilterThreadProc(LPVOID pParam);
  void ScanPagesThread();

  void SetUpBatch(bool bStartMarker);
  // The next message of the host's queue; a failed wait cancels and drains the batch and throws.
  // When a filter thread feeds the queue and ends without passing the batch's end on, its input
  // is read up to the end and an error message ZON_ERR_SOFTWARE is answered. The host's yield
  // callback is called while waiting unless bYield is false (a drain waits on the pipeline only).
  SDKMsgC* TakeAppMessage(const char* pszQueue, bool bYield = true);
  // How often the wait on a filter thread's queue looks whether the thread is still there.
  static constexpr int32_t kFeederLookMs = 100;
  void ApplyTag(SDKMsgC* pMsg, bool bForward);
  void EndPageWithError(int32_t lCode, bool bDeferred);
  // Sends an endorser notice for the message's type down the chain; a non-zero answer is thrown.
  void SendEndorserNotice(int32_t lType);
  DWORD NopageLimit();
  int32_t ScanStateValue() const;
  void SetScanStateValue(int32_t lState);

  SDKDriverBaseC& m_Driver;
  SDKScanStepsC& m_Steps;

  SDKWriteDataQueueC m_ScanQueue;
  SDKMaxByteQueueC m_FilterQueue;
  SDKMaxByteQueueC m_CustomFilterQueue;
  SDKMaxByteQueueC m_PostFilterQueue;
  SDKMaxByteQueueC m_ContainerQueue;
  SDKQueueC m_qNextPage;  // the end-of-page replay queue
  SDKQueueC* AppQueue = nullptr;
  SDKQueueC* m_pFilterInput = nullptr;
  SDKQueueC* m_pFilterOutput = nullptr;
  SDKQueueC* m_pCustomFilterInput = nullptr;
  SDKQueueC* m_pCustomFilterOutput = nullptr;
  SDKQueueC* m_pPostFilterInput = nullptr;
  SDKQueueC* m_pPostFilterOutput = nullptr;

  HANDLE m_hScanThread = nullptr;
  HANDLE m_hFilterThread = nullptr;
  HANDLE m_hCustomFilterThread = nullptr;
  HANDLE m_hPostFilterThread = nullptr;
  HANDLE m_hFilterStartEvent = nullptr;
  HANDLE m_hFilterDoneEvent = nullptr;

  SDKMsgC* m_pCurrentMsg = nullptr;  // the data or deferred error PutData works on
  int32_t m_iBytesConsumed = 0;
  uint32_t dwPagesToScan = 1;
  uint32_t dwFlags = 0;
  int32_t m_iPagesCleared = 0;
  static constexpr DWORD kNopageForgottenMs = 3600000;
  DWORD m_dwLastNopageTime = 0;
  bool m_bNopageReported = false;
  SDKYieldProc lpfnYield = nullptr;
  int32_t m_lScanAheadLimit = 5;
  DWORD m_dwQueueByteLimit = 2048u * 1024u;
  bool m_bUseAdditionalFilterThread = false;
  bool m_bUsePostFilterThread = false;
  bool m_bContainerMode = false;
};
