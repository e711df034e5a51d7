// The host-thread side of scanning: the batch set-up, start page, the page-loaded question,
// forward and data.
#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKPageFlowC.h"
#include "kit/base/SDKScanStepsC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/handles.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "platform/timeapi.h"

namespace {

// Moves scanned pages from the pipeline's queues to the host, guarded by one state value.
// SetUpBatch wires the queues and starts the threads, StartPage reads up to a window's start
// (ScanTags), Forward reads on to the first data (ScanData), and PutData copies bytes out until
// the window ends and the state is ScanStart again. A data or error message that Forward takes is
// kept in m_pCurrentMsg for PutData, with m_iBytesConsumed as the position in it. An error ends
// the batch and returns the state to ScanIdle, except a batch separator, which ends only the page.
bool IsTagMessage(int32_t type) {
  return type == SDK_MSG_TAG_LONG || type == SDK_MSG_TAG_ASCII || type == SDK_MSG_TAG_RAT;
}

}  // namespace

// ---- Batch set-up ----

void SDKPageFlowC::SetUpBatch(bool bStartMarker) {
  CreateTagVersions();
  m_Driver.m_bScanning.store(true);
  dwFlags = bStartMarker ? SDK_SCAN_FROM_STARTPAGE : SDK_SCAN_FROM_PAGELOADED;

  // This thread is recorded as the owner only while the panel is read; both the normal and the
  // failing path clear it again.
  m_Driver.m_dwOwnerThreadId.store(GetCurrentThreadId());
  try {
    m_Steps.ScanReadPanel();
  } catch (int32_t) {
    m_Driver.m_dwOwnerThreadId.store(0);
    // The state is still ScanIdle here, because StartPage moves it on only after this method
    // returns. With the flag cleared, a later call can set up a new batch.
    m_Driver.m_bScanning.store(false);
    throw;
  }
  m_Driver.m_dwOwnerThreadId.store(0);

  // The count of windows ahead starts from 0 with each batch, so the release of a blocked scan
  // thread at the batch's end always sees it.
  m_ScanQueue.SetMaxPagesAhead(m_lScanAheadLimit);
  m_ScanQueue.ClearPagesScannedAhead();
  m_ScanQueue.ResetEndQueued();
  m_ScanQueue.SetMaxBytes(m_dwQueueByteLimit);
  m_FilterQueue.SetMaxBytes(m_dwQueueByteLimit);
  // Gets the largest possible value instead of the configured byte limit.
  m_ContainerQueue.SetMaxBytes(0xFFFFFFFFu);

  // One page unless scan-ahead is 1 and the maximum-pages tag exists. A maximum of 5 then gives 5,
  // and 0 gives 0xFFFFFFFF, the largest count.
  dwPagesToScan = 1;
  SDKTagBaseC* scanAhead = m_Driver.FindTag(TAG_SCANAHEAD);
  SDKTagBaseC* maxPages = m_Driver.FindTag(TAG_SCANAHEADMAXPAGES);
  if (scanAhead && scanAhead->GetLong(0) == 1 && maxPages) {
    int32_t pages = maxPages->GetLong(0);
    dwPagesToScan = pages == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(pages);
  }

  m_iPagesCleared = 0;
  // Cleared before the threads start, so a cancel or stop left from the last batch can't end this
  // one.
  m_Driver.m_bScanCancel.store(false);
  m_Driver.m_bScanStop.store(false);

  m_pCustomFilterOutput = &m_CustomFilterQueue;
  m_pFilterOutput = &m_FilterQueue;
  m_pPostFilterOutput = &m_PostFilterQueue;
  m_pCustomFilterInput = nullptr;
  m_pFilterInput = nullptr;
  m_pPostFilterInput = nullptr;
  m_hFilterStartEvent = nullptr;

  // From here on, current is the queue holding the output of the last stage so far. Each enabled
  // stage takes it as input and puts its own queue in its place, in the order additional, kit,
  // post. With only the additional and post filters on, data runs from the scan queue through
  // m_CustomFilterQueue to m_PostFilterQueue, and AppQueue is the latter.
  SDKQueueC* current = m_bContainerMode ? static_cast<SDKQueueC*>(&m_ContainerQueue) : &m_ScanQueue;
  m_Steps.PrepareFilters();
  // With filters of its own, the driver's chain runs the kit filter thread as its last filter.
  SDKQueueC* chained = m_Steps.StartFilterChain(current);
  // A different queue coming back means the driver runs a chain of its own. The pipe is then left
  // empty, so no second kit filter thread is started below.
  const bool filterChain = chained != current;
  current = chained;
  std::string pipe = filterChain ? std::string() : m_Steps.GetFilterPipe();
  bool kitFilter = !pipe.empty();
  if (m_bUseAdditionalFilterThread) {
    m_pCustomFilterInput = current;
    current = &m_CustomFilterQueue;
  }
  if (kitFilter) {
    m_pFilterInput = current;
    current = &m_FilterQueue;
  }
  if (m_bUsePostFilterThread) {
    m_pPostFilterInput = current;
    current = &m_PostFilterQueue;
  }
  AppQueue = current;

  // Threads start only after every input, output and AppQueue is set, since they work on these
  // members through the pointer to this object.
  if (kitFilter) {
    CreateFilterEvents();
    SDKPrint(SDK_TRACE_UNKNOWN, "StartPage got filter [%s]; starting filter thread\n", pipe.c_str());
    m_hFilterThread = CreateThread(nullptr, 0, FilterThreadProc, this, 0, nullptr);
    if (!m_hFilterThread) throw ZON_ERR_NOMEM;
  }
  if (m_bUseAdditionalFilterThread) {
    SDKPrint(SDK_TRACE_UNKNOWN, "StartPage starting additional filter thread");
    m_hCustomFilterThread = CreateThread(nullptr, 0, CustomFilterThreadProc, this, 0, nullptr);
    if (!m_hCustomFilterThread) throw ZON_ERR_NOMEM;
  }
  if (m_bUsePostFilterThread) {
    SDKPrint(SDK_TRACE_UNKNOWN, "StartPage starting post filter thread");
    m_hPostFilterThread = CreateThread(nullptr, 0, PostFilterThreadProc, this, 0, nullptr);
    if (!m_hPostFilterThread) throw ZON_ERR_NOMEM;
  }
  SDKPrint(SDK_TRACE_SCAN_APP, "StartPage starting scan thread with dwPagesToScan = %d",
           static_cast<int32_t>(dwPagesToScan));
  if (m_bContainerMode) {
    m_Driver.m_bScanning.store(false);
    // The handle was set to null above, so it is signalled only when this set-up has created the
    // event.
    if (m_hFilterStartEvent) SetEvent(m_hFilterStartEvent);
    return;
  }
  m_hScanThread = CreateThread(nullptr, 0, ScanPagesThreadProc, this, 0, nullptr);
  if (!m_hScanThread) {
    // The batch ends as if its scan thread had failed.
    m_Driver.m_bScanning.store(false);
    // StartPage takes this from AppQueue like any scan error, stops the remaining threads and
    // throws the code to the host.
    m_ScanQueue.PutBuffer(new SDKMsgErrorC(ZON_ERR_NOMEM));
  }
}

// ---- Start page ----

void SDKPageFlowC::StartPage(int32_t bStart) {
  SDKPrint(SDK_TRACE_OPAL_MSG, "StartPage(bStart=%d):\n", bStart);
  // PageLoaded may already have read this page's start. Returning here keeps the page's next
  // messages in the queue for Forward.
  if (ScanStateValue() == ScanTags) {
    SDKPrint(SDK_TRACE_SCAN_APP, "StartPage returning because state == ScanTags already\n");
    return;
  }
  // Stays true only when the host asked for a start and this call found a batch already set up.
  // Setting up a batch in this call clears it, which decides below whether a batch's end or a
  // no-page is final.
  bool startMarker = bStart != 0;
  for (;;) {
    if (ScanStateValue() == ScanIdle) {
      bool marker = startMarker;
      startMarker = false;
      SetUpBatch(marker);
      SetScanStateValue(ScanStart);
    }
    // Reached in ScanData, for example, when the previous page has not been read to its end.
    if (ScanStateValue() != ScanStart) {
      SDKPrint(SDK_TRACE_SCAN_APP, "StartPage throwing ZON_ERR_SOFTWARE because state != ScanStart\n");
      throw ZON_ERR_SOFTWARE;
    }
    bool again = false;
    // Leaving this loop with again set takes the outer loop round with the state idle, so a new
    // batch is set up.
    while (!again) {
      SDKMsgC* msg = TakeAppMessage("AppQueue");
      int32_t type = msg->GetType();
      if (type == SDK_MSG_WINDOW_START) {
        SDKPrint(SDK_TRACE_SCAN_APP, "StartPage got SDK_MSG_WINDOW_START; returning");
        delete msg;
        SetScanStateValue(ScanTags);
        return;
      }
      if (IsTagMessage(type)) {
        // ApplyTag takes over the message, so it is not deleted here.
        ApplyTag(msg, true);
        continue;
      }
      if (type == SDK_MSG_NEXTPAGE) {
        delete msg;
        continue;
      }
      if (type == SDK_MSG_SCAN_DONE) {
        SDKPrint(SDK_TRACE_SCAN_APP, "StartPage got SDK_MSG_SCAN_DONE; starting again");
        delete msg;
        // The threads are stopped before the state turns idle, because an idle state allows
        // SetUpBatch to overwrite their handles and queue pointers.
        StopScanThreads();
        SetScanStateValue(ScanIdle);
        m_Steps.ResetScanWindow();
        // A batch set up by this call, or one joined without a start request, ended without a
        // page. The caller sees that by the state still being ScanIdle.
        if (!startMarker) return;
        again = true;
        continue;
      }
      if (type != SDK_MSG_ERROR) {
        SDKPrint(SDK_TRACE_SCAN_APP, "BAD: StartPage got unknown message %d", type);
        delete msg;
        SetScanStateValue(ScanIdle);
        throw ZON_ERR_SOFTWARE;
      }

      auto* error = static_cast<SDKMsgErrorC*>(msg);
      // Code, time and flag are copied out because the message is deleted before they are used.
      int32_t code = error->GetCode();
      DWORD tick = error->GetTickCount();
      bool simulated = error->GetSimulateNopage();
      StopScanThreads();
      SetScanStateValue(ScanIdle);
      m_Steps.ResetScanWindow();
      SDKPrint(SDK_TRACE_SCAN_APP, "StartPage got SDK_MSG_ERROR = %d, bSimulateNopage = %d\n", code,
               simulated ? 1 : 0);
      delete msg;
      if (code != ZON_ERR_NOPAGE) {
        SDKPrint(SDK_TRACE_SCAN_APP, "StartPage throwing error %d\n", code);
        throw code;
      }
      SDKPrint(SDK_TRACE_SCAN_APP, "(it was ZON_ERR_NOPAGE)");
      // A no-page made long before the host asked does not reach the host: the batch starts
      // again. It applies to a simulated no-page of a batch this call set up, and to a real one
      // found by a start page that joined a running batch.
      if (simulated != startMarker) {
        DWORD last = m_Driver.m_dwLastMessageTime;
        // The signed difference copes with the tick counter wrapping and turns a no-page newer
        // than the last message into 0. With last 1200 and tick 500, 700 ms have passed, more than
        // the default limit of 250, so the batch starts again.
        DWORD elapsed = static_cast<int32_t>(last - tick) > 0 ? last - tick : 0;
        if (elapsed > NopageLimit()) {
          SDKPrint(SDK_TRACE_SCAN_APP, "StartPage ignoring it because elapsed time = %lu ms\n",
                   static_cast<unsigned long>(elapsed));
          again = true;
          continue;
        }
      }
      // Noted for PageLoaded, which answers from it for a short time without starting another
      // batch.
      m_dwLastNopageTime = GetTickCount();
      m_bNopageReported = true;
      SDKPrint(SDK_TRACE_SCAN_APP, "StartPage throwing error %d\n", code);
      throw ZON_ERR_NOPAGE;
    }
  }
}

// ---- Page loaded ----

void SDKPageFlowC::ForgetLastNopage() { m_dwLastNopageTime = GetTickCount() - kNopageForgottenMs; }

// Tries the answers that need no scanning first: 0 when the question is not about a feeder, then a
// recent no-page. After that it asks the scanner directly if the settings allow it, and otherwise
// starts or joins a batch and sees whether a page begins.
int32_t SDKPageFlowC::PageLoaded(uintptr_t lParam1) {
  for (;;) {
    int32_t feeder = m_Driver.GetTag(TAG_FEEDER)->GetLong(0);
    // Both lowest bits must be set, the one in the question and the one in the feeder tag.
    if (!(lParam1 & 1) || !(feeder & 1)) {
      SDKPrint(SDK_TRACE_SCAN_APP,
               "PageLoaded returning 0 (UNKNOWN) because no feeder or not asking about feeder\n");
      return 0;
    }
    DWORD limit = NopageLimit();
    // Unsigned subtraction stays right when the tick counter wraps. With a limit of 250, a no-page
    // 100 ms old is repeated, while one exactly 250 ms old is asked anew.
    DWORD sinceNopage = GetTickCount() - m_dwLastNopageTime;
    if (m_bNopageReported && sinceNopage < limit) {
      SDKPrint(SDK_TRACE_SCAN_APP, "PageLoaded returning STACKNOPAGE because elapsed time = %lu ms\n",
               static_cast<unsigned long>(sinceNopage));
      return ZON_DRV_STACKNOPAGE;
    }

    int32_t state = ScanStateValue();
    SDKTagBaseC* sepMode = m_Driver.FindTag(0x1060);
    SDKTagBaseC* sepFlag = m_Driver.FindTag(0x1061);
    SDKTagBaseC* jobSep = m_Driver.FindTag(TAG_DETECTJOBSEP);
    // A missing tag takes a value that permits the direct question: 0 for the mode, 1 for job
    // separation.
    int32_t sepModeValue = sepMode ? sepMode->GetLong(0) : 0;
    int32_t jobSepValue = jobSep ? jobSep->GetLong(0) : 1;
    bool ejectsSeparator = jobSepValue == 2 || jobSepValue == 4 || jobSepValue == 5 || jobSepValue == 6;
    // The direct question is asked only between batches. A job separation value of 4, for
    // instance, sends even an idle state down the StartPage path.
    if (state == ScanIdle && !(feeder & 0x40000) && (sepModeValue == 0 || sepModeValue == 1) &&
        (!sepFlag || sepFlag->GetLong(0) == 0) && !ejectsSeparator) {
      // Ask the scanner directly.
      CreateTagVersions();
      m_Driver.m_dwOwnerThreadId.store(GetCurrentThreadId());
      bool loaded = false;
      // Holds an error until the owner is cleared, the tag versions are deleted and the queue is
      // drained; only then is it thrown. A no-page is not kept and simply leaves loaded false.
      int32_t kept = 0;
      try {
        loaded = m_Steps.ScanPageLoaded(0);
      } catch (int32_t code) {
        if (code == ZON_ERR_NOPAGE) {
          SDKPrint(SDK_TRACE_SCAN_APP, "PageLoaded caught ZON_ERR_NOPAGE error\n");
        } else {
          SDKPrint(SDK_TRACE_SCAN_APP, "PageLoaded caught error %d, throwing it\n", code);
          kept = code;
        }
      }
      m_Driver.m_dwOwnerThreadId.store(0);
      DeleteTagVersions();
      // Asking the scanner may have queued tag changes. They are applied now, so they don't turn
      // up in the next batch.
      while (!m_ScanQueue.IsEmpty()) {
        SDKMsgC* msg = nullptr;
        try {
          msg = m_ScanQueue.GetBuffer(0, lpfnYield, SDK_TRACE_SCAN_APP);
        } catch (int32_t code) {
          ScanAheadClearInternal();
          throw code;
        }
        if (IsTagMessage(msg->GetType())) {
          ApplyTag(msg, true);
          continue;
        }
        SDKPrint(SDK_TRACE_SCAN_APP, "BAD: PageLoaded got unknown message %d", msg->GetType());
        delete msg;
        SetScanStateValue(ScanIdle);
        throw ZON_ERR_SOFTWARE;
      }
      if (kept) throw kept;
      if (!loaded) {
        m_dwLastNopageTime = GetTickCount();
        m_bNopageReported = true;
      }
      SDKPrint(SDK_TRACE_SCAN_APP, "PageLoaded returning %s because ScanPageLoaded returned %d\n",
               loaded ? "ZON_DRV_STACKPAGE" : "ZON_DRV_STACKNOPAGE", loaded ? 1 : 0);
      return loaded ? ZON_DRV_STACKPAGE : ZON_DRV_STACKNOPAGE;
    }

    if (state == ScanIdle || state == ScanStart) {
      try {
        // Without a start request, a batch set up here is flagged SDK_SCAN_FROM_PAGELOADED. In
        // state ScanStart the call joins the running batch instead.
        StartPage(0);
      } catch (int32_t code) {
        if (code == ZON_ERR_NOPAGE) {
          SDKPrint(SDK_TRACE_SCAN_APP, "PageLoaded caught ZON_ERR_NOPAGE; returning ZON_DRV_STACKNOPAGE\n");
          return ZON_DRV_STACKNOPAGE;
        }
        SDKPrint(SDK_TRACE_SCAN_APP, "PageLoaded caught error %d; throwing", code);
        throw;
      }
      if (ScanStateValue() == ScanIdle) continue;  // the batch ended without a page
    }
    // The window's start has been consumed and the state remembers it, so the host's following
    // start page returns at once.
    if (ScanStateValue() == ScanTags) {
      SDKPrint(SDK_TRACE_SCAN_APP, "PageLoaded returning ZON_DRV_STACKPAGE");
      return ZON_DRV_STACKPAGE;
    }
    throw ZON_ERR_SOFTWARE;
  }
}

// ---- Forward ----

void SDKPageFlowC::Forward() {
  SDKPrint(SDK_TRACE_OPAL_MSG, "Foward\n");
  if (ScanStateValue() != ScanTags) {
    SDKPrint(SDK_TRACE_SCAN_APP, "BAD: Forward got called when ScanState (%d) != ScanTags", ScanStateValue());
    throw ZON_ERR_SOFTWARE;
  }
  // Until the page's first data (or error), or its end when it has no data.
  while (ScanStateValue() == ScanTags) {
    SDKMsgC* msg = TakeAppMessage("AppQueue");
    int32_t type = msg->GetType();
    if (type == SDK_MSG_WINDOW_DONE) {
      SDKPrint(SDK_TRACE_SCAN_APP, "Forward got SDK_MSG_WINDOW_DONE");
      delete msg;
      SetScanStateValue(ScanStart);
      // The page is over, so it must stop counting against the scan-ahead limit that can hold the
      // scan thread back.
      m_ScanQueue.FinishedWindow();
    } else if (IsTagMessage(type)) {
      ApplyTag(msg, true);
    } else if (type == SDK_MSG_DATA) {
      SDKPrint(SDK_TRACE_SCAN_APP, "Forward got SDK_MSG_DATA");
      SetScanStateValue(ScanData);
      // Kept, not deleted: PutData copies from this message first, starting at byte 0.
      m_pCurrentMsg = msg;
      m_iBytesConsumed = 0;
      SDKPrint(SDK_TRACE_UNKNOWN, "FINDME4: Forward Got %d Bytes From Queue (%08x)",
               static_cast<int32_t>(static_cast<SDKMsgDataBaseC*>(msg)->GetSize()),
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(msg)));
    } else if (type == SDK_MSG_ERROR) {
      m_Steps.ResetScanWindow();
      SDKPrint(SDK_TRACE_SCAN_APP, "Forward got SDK_MSG_ERROR");
      // An error also moves to ScanData, so that the next PutData passes its state check and
      // reaches the stored message.
      SetScanStateValue(ScanData);
      m_pCurrentMsg = msg;  // thrown by the next PutData
      m_iBytesConsumed = 0;
    } else if (type == SDK_MSG_ENDORSER_DATA_START || type == SDK_MSG_ENDORSER_DATA_READY) {
      // Deleted before the notice is sent, because SendEndorserNotice throws on a nonzero answer.
      delete msg;
      SendEndorserNotice(type);
    } else {
      SDKPrint(SDK_TRACE_SCAN_APP, "BAD: Forward got unknown message %d", type);
      SetScanStateValue(ScanIdle);
      delete msg;
      throw ZON_ERR_SOFTWARE;
    }
  }
}

// ---- Data ----

void SDKPageFlowC::EndPageWithError(int32_t lCode, bool bDeferred) {
  // A batch separator leaves the threads running and only closes the current window, so the next
  // StartPage reads on from the same batch. Any other code stops the threads and needs a new
  // set-up.
  if (lCode != ZON_ERR_BATCHSEP) {
    StopScanThreads();
    SetScanStateValue(ScanIdle);
  } else {
    m_ScanQueue.FinishedWindow();
    SetScanStateValue(ScanStart);
  }
  // For an error met directly, PutData has already reset the window before calling.
  if (bDeferred) m_Steps.ResetScanWindow();
  m_Steps.ScanPageToAppFinish(lCode);
}

// Fills the buffer from as many messages as needed, passes it to the next driver and returns the
// byte count. With wCount 1000 and messages of 600 and 700 bytes, the first call takes 600 + 400.
// The second takes the remaining 300 and meets the window's end, and the third throws
// ZON_ERR_ENDZONE.
int32_t SDKPageFlowC::PutData(uint8_t* pBuffer, uint16_t wCount) {
  SDKPrint(SDK_TRACE_OPAL_MSG, "PutData\n");
  // The host may skip Forward. Afterwards the state is ScanData, or ScanStart if the page had no
  // data.
  if (ScanStateValue() == ScanTags) Forward();
  if (ScanStateValue() == ScanStart) {
    SDKPrint(SDK_TRACE_SCAN_APP, "PutData returning ZON_ERR_ENDZONE");
    m_Steps.ScanPageToAppFinish(ZON_ERR_ENDZONE);
    throw ZON_ERR_ENDZONE;
  }
  if (ScanStateValue() != ScanData) {
    SDKPrint(SDK_TRACE_SCAN_APP, "BAD: PutData called when ScanState != ScanData");
    m_Steps.ScanPageToAppFinish(ZON_ERR_SOFTWARE);
    throw ZON_ERR_SOFTWARE;
  }
  int32_t count = wCount;
  // Checked after the state, so a zero count still reports the end of the page.
  if (count == 0) return 0;
  if (!pBuffer) throw ZON_ERR_PARAM;

  if (m_pCurrentMsg && m_pCurrentMsg->GetType() == SDK_MSG_ERROR) {
    int32_t code = static_cast<SDKMsgErrorC*>(m_pCurrentMsg)->GetCode();
    SDKPrint(SDK_TRACE_SCAN_APP, "PutData got deferred SDK_MSG_ERROR = %d", code);
    delete m_pCurrentMsg;
    // Cleared before the page is ended, so no later call or the destructor meets the deleted
    // message.
    m_pCurrentMsg = nullptr;
    EndPageWithError(code, true);
    throw code;
  }

  int32_t copied = 0;
  while (count > 0) {
    if (!m_pCurrentMsg) {
      SDKMsgC* msg = nullptr;
      try {
        msg = TakeAppMessage("AppQueue");
      } catch (int32_t) {
        m_Steps.ScanPageToAppFinish(0);
        throw;
      }
      int32_t type = msg->GetType();
      if (type == SDK_MSG_DATA) {
        m_iBytesConsumed = 0;
        int32_t size = static_cast<int32_t>(static_cast<SDKMsgDataBaseC*>(msg)->GetSize());
        SDKPrint(SDK_TRACE_SCAN_APP, "PutData got SDK_MSG_DATA with %d bytes\n", size);
        SDKPrint(SDK_TRACE_UNKNOWN, "FINDME4: PutData Got %d Bytes From Queue (%08x)", size,
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(msg)));
        m_pCurrentMsg = msg;
      } else if (type == SDK_MSG_WINDOW_DONE) {
        SDKPrint(SDK_TRACE_SCAN_APP, "PutData got SDK_MSG_WINDOW_DONE");
        delete msg;
        // Bytes already copied are still sent after the break; the new state makes the next call
        // report the end of the page.
        SetScanStateValue(ScanStart);
        m_ScanQueue.FinishedWindow();
        break;
      } else if (IsTagMessage(type)) {
        ApplyTag(msg, true);
        continue;
      } else if (type == SDK_MSG_ERROR) {
        m_Steps.ResetScanWindow();
        int32_t code = static_cast<SDKMsgErrorC*>(msg)->GetCode();
        SDKPrint(SDK_TRACE_SCAN_APP, "PutData got SDK_MSG_ERROR = %d", code);
        delete msg;
        EndPageWithError(code, false);
        throw code;
      } else if (type == SDK_MSG_BARDATAREADY) {
        SDKPrint(SDK_TRACE_SCAN_APP, "PutData got SDK_MSG_BARDATAREADY");
        delete msg;
        int32_t answer = m_Driver.SendToNext(ZON_DRV_BARDATAREADY, 0, 0);
        if (answer != 0) throw answer;
        continue;
      } else if (type == SDK_MSG_ENDORSER_DATA_START || type == SDK_MSG_ENDORSER_DATA_READY) {
        SDKPrint(SDK_TRACE_SCAN_APP, type == SDK_MSG_ENDORSER_DATA_START ? "PutData got SDK_MSG_ENDORSER_DATA_START"
                                                                         : "PutData got SDK_MSG_ENDORSER_DATA_READY");
        delete msg;
        SendEndorserNotice(type);
        continue;
      } else {
        SDKPrint(SDK_TRACE_SCAN_APP, "BAD: PutData got bad message");
        SetScanStateValue(ScanIdle);
        delete msg;
        m_Steps.ScanPageToAppFinish(ZON_ERR_SOFTWARE);
        throw ZON_ERR_SOFTWARE;
      }
    }

    auto* data = static_cast<SDKMsgDataBaseC*>(m_pCurrentMsg);
    int32_t size = static_cast<int32_t>(data->GetSize());
    int32_t n = size - m_iBytesConsumed < count ? size - m_iBytesConsumed : count;
    // An empty data message gives 0 here, is deleted below, and the loop fetches the next one.
    if (n > 0) {
      std::memcpy(pBuffer + copied, data->GetPtr() + m_iBytesConsumed, static_cast<size_t>(n));
      copied += n;
      count -= n;
      m_iBytesConsumed += n;
    }
    // A message only partly used stays in m_pCurrentMsg, and the next call goes on at
    // m_iBytesConsumed.
    if (m_iBytesConsumed >= size) {
      delete m_pCurrentMsg;
      m_pCurrentMsg = nullptr;
    }
  }

  // Only a window that ended before any byte was copied gets here with 0, since the loop otherwise
  // runs until count is used up.
  if (copied == 0) {
    SDKPrint(SDK_TRACE_SCAN_APP, "PutData got no data, will throw ZON_ERR_ENDZONE");
    m_Steps.ScanPageToAppFinish(ZON_ERR_ENDZONE);
    throw ZON_ERR_ENDZONE;
  }
  SDKPrint(SDK_TRACE_UNKNOWN, "Putdata - before send");
  // The cast loses nothing, because copied never exceeds wCount.
  int32_t answer = m_Driver.SendToNext(ZON_DRV_DATA, static_cast<uint16_t>(copied), reinterpret_cast<uintptr_t>(pBuffer));
  SDKPrint(SDK_TRACE_UNKNOWN, "Putdata - after send");
  // A negative answer is returned, not thrown. Other answers are ignored in favour of the byte
  // count.
  if (answer < 0) {
    SDKPrint(SDK_TRACE_SCAN_APP, "PutData ScanDrvSend got error %d from pipe", answer);
    m_Steps.ScanPageToAppFinish(answer);
    return answer;
  }
  SDKPrint(SDK_TRACE_SCAN_APP, "PutData returning %d bytes", copied);
  return copied;
}
