// SDKPageFlowC: construction and the end of the driver's last batch, settings, tag versions and
// the helpers the hand-over shares.
#include "kit/base/SDKPageFlowC.h"

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKScanStepsC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/sync.h"
#include "runtime/hostobjects.h"

SDKPageFlowC::SDKPageFlowC(SDKDriverBaseC& driver, SDKScanStepsC& steps) : m_Driver(driver), m_Steps(steps) {
  // Without its limit set, the model filter's queue pauses its producer after every data message.
  m_CustomFilterQueue.SetMaxBytes(0);
  m_PostFilterQueue.SetMaxBytes(0);
}

// The driver ends its batch before it goes (its steps are gone by now); this only makes sure no
// thread outlives the page flow: the batch is cancelled, its queue read up to its end and its
// threads joined, without calling the driver.
SDKPageFlowC::~SDKPageFlowC() {
  if (m_hScanThread || m_hFilterThread || m_hCustomFilterThread || m_hPostFilterThread) {
    m_Driver.m_bScanCancel.store(true);
    bool ended = AppQueue == nullptr;
    while (!ended) {
      SDKMsgC* msg = AppQueue->GetBuffer(0, nullptr, SDK_TRACE_SCAN_APP);
      int32_t type = msg->GetType();
      if (type == SDK_MSG_WINDOW_DONE) m_ScanQueue.FinishedWindow();
      ended = type == SDK_MSG_SCAN_DONE ||
              (type == SDK_MSG_ERROR && static_cast<SDKMsgErrorC*>(msg)->GetCode() != ZON_ERR_BATCHSEP);
      delete msg;
    }
    for (int32_t i = 0; i < 105; ++i) m_ScanQueue.FinishedWindow();
    for (HANDLE* h : {&m_hScanThread, &m_hFilterThread, &m_hCustomFilterThread, &m_hPostFilterThread}) {
      if (!*h) continue;
      WaitForSingleObject(*h, INFINITE);
      CloseHandle(*h);
      *h = nullptr;
    }
  }
  delete m_pCurrentMsg;
}

void SDKPageFlowC::SetYieldHandle(uint32_t dwHandle) {
  if (dwHandle == 0) {
    lpfnYield = nullptr;
    return;
  }
  auto proc = km::runtime::ResolveHostFunction<int32_t()>(dwHandle, km::runtime::HostObjectKind::YieldCallback);
  if (!proc) throw ZON_ERR_PARAM;
  lpfnYield = proc;
}

void SDKPageFlowC::SetQueueLimits(int32_t lPagesAhead, uint32_t dwKBytes) {
  m_lScanAheadLimit = lPagesAhead;
  uint64_t bytes = static_cast<uint64_t>(dwKBytes) * 1024u;
  if (bytes == 0) bytes = 0x7FFFFFFF;
  m_dwQueueByteLimit = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
}

void SDKPageFlowC::CreateTagVersions() {
  for (int32_t i = 0; i < m_Driver.m_nTags; ++i) m_Driver.m_pTags[i].pTag->CreateVersions();
}

void SDKPageFlowC::DeleteTagVersions() {
  for (int32_t i = 0; i < m_Driver.m_nTags; ++i) m_Driver.m_pTags[i].pTag->DeleteAlternateVersions();
}

int32_t SDKPageFlowC::ScanStateValue() const { return m_Driver.ScanState.load(); }
void SDKPageFlowC::SetScanStateValue(int32_t lState) { m_Driver.ScanState.store(lState); }

SDKMsgC* SDKPageFlowC::TakeAppMessage(const char* pszQueue, bool bYield) {
  if (!AppQueue) {
    SDKPrint(SDK_TRACE_SCAN_APP, "BAD: no queue to read\n");
    throw ZON_ERR_SOFTWARE;
  }
  // A filter thread that feeds the host's queue may end without passing the batch's end on; the
  // wait then ends with the thread instead of waiting for a message that never comes.
  HANDLE hFeeder = nullptr;
  SDKQueueC* pFeederInput = nullptr;
  if (AppQueue == m_pPostFilterOutput && m_hPostFilterThread) {
    hFeeder = m_hPostFilterThread;
    pFeederInput = m_pPostFilterInput;
  } else if (AppQueue == m_pCustomFilterOutput && m_hCustomFilterThread) {
    hFeeder = m_hCustomFilterThread;
    pFeederInput = m_pCustomFilterInput;
  } else if (AppQueue == m_pFilterOutput && m_hFilterThread) {
    hFeeder = m_hFilterThread;
    pFeederInput = m_pFilterInput;
  }
  // The yield callback is read on the thread that takes the message, and only when it may be called.
  const SDKYieldProc yield = bYield ? lpfnYield : nullptr;
  SDKMsgC* msg = nullptr;
  try {
    while (!msg) {
      msg = AppQueue->GetBuffer(hFeeder ? kFeederLookMs : 0, yield, SDK_TRACE_SCAN_APP);
      if (msg || WaitForSingleObject(hFeeder, 0) != WAIT_OBJECT_0) continue;
      msg = AppQueue->GetBuffer(1, yield, SDK_TRACE_SCAN_APP);  // put just before it ended
      if (msg) break;
      SDKPrint(SDK_TRACE_SCAN_APP, "BAD: the filter thread ended without the batch's end\n");
      // Its input is read up to the batch's end, so the scan thread is not left blocked.
      if (pFeederInput) ScanAheadClearInternal(*pFeederInput);
      msg = new SDKMsgErrorC(ZON_ERR_SOFTWARE);
    }
  } catch (int32_t code) {
    ScanAheadClearInternal();
    throw code;
  }
  int32_t type = msg->GetType();
  SDKPrint(SDK_TRACE_OPAL_MSG, "%s got %s", pszQueue, SDKMsgTypeName(type));
  if (type == SDK_MSG_TAG_LONG) {
    auto* tag = static_cast<SDKMsgTagLongC*>(msg);
    SDKPrint(SDK_TRACE_OPAL_MSG, "%s set tag %d to %d", pszQueue, tag->GetTag(), tag->GetValue());
  } else if (type == SDK_MSG_ERROR) {
    SDKPrint(SDK_TRACE_OPAL_MSG, "%s got error %d", pszQueue, static_cast<SDKMsgErrorC*>(msg)->GetCode());
  }
  return msg;
}

void SDKPageFlowC::ApplyTag(SDKMsgC* pMsg, bool bForward) {
  switch (pMsg->GetType()) {
    case SDK_MSG_TAG_LONG:
      m_Steps.ApplyTagLongMessage(static_cast<SDKMsgTagLongC*>(pMsg), bForward);
      break;
    case SDK_MSG_TAG_RAT:
      m_Steps.ApplyTagRatMessage(static_cast<SDKMsgTagRatC*>(pMsg), bForward);
      break;
    case SDK_MSG_TAG_ASCII:
      m_Steps.ApplyTagAsciiMessage(static_cast<SDKMsgTagAsciiC*>(pMsg), bForward);
      break;
    default:
      delete pMsg;
      break;
  }
}

DWORD SDKPageFlowC::NopageLimit() {
  SDKTagBaseC* tag = m_Driver.FindTag(TAG_NOPAGETIMEOUT);
  return tag ? static_cast<DWORD>(tag->GetLong(0)) : 250u;
}

void SDKPageFlowC::SendEndorserNotice(int32_t lType) {
  uint16_t code = lType == SDK_MSG_ENDORSER_DATA_START ? ZON_DRV_ENDORSER_DATA_START : ZON_DRV_ENDORSER_DATA_READY;
  int32_t answer = m_Driver.SendToNext(code, 0, 0);
  if (answer != 0) throw answer;
}

// ---- The kit's pass-through filter ----

namespace {

bool IsTag(int32_t type) { return type == SDK_MSG_TAG_LONG || type == SDK_MSG_TAG_ASCII || type == SDK_MSG_TAG_RAT; }

void TraceTag(const SDKMsgC* pMsg, const char* pszWho) {
  switch (pMsg->GetType()) {
    case SDK_MSG_TAG_LONG: {
      auto* tag = static_cast<const SDKMsgTagLongC*>(pMsg);
      SDKPrint(SDK_TRACE_FILT_THRD, "%s got longtag %d set to %d", pszWho, tag->GetTag(), tag->GetValue());
      break;
    }
    case SDK_MSG_TAG_ASCII: {
      auto* tag = static_cast<const SDKMsgTagAsciiC*>(pMsg);
      SDKPrint(SDK_TRACE_FILT_THRD, "%s got asciitag %d set to [%s]", pszWho, tag->GetTag(), tag->GetText());
      break;
    }
    default: {
      auto* tag = static_cast<const SDKMsgTagRatC*>(pMsg);
      SDKPrint(SDK_TRACE_FILT_THRD, "%s got rattag %d set to %d/%d", pszWho, tag->GetTag(), tag->GetNumerator(),
               tag->GetDenominator());
      break;
    }
  }
}

[[noreturn]] void Unexpected(SDKMsgC* pMsg) {
  delete pMsg;
  SDKPrint(SDK_TRACE_FILT_THRD, "unexpected message; throwing ZON_ERR_SOFTWARE\n");
  throw ZON_ERR_SOFTWARE;
}

}  // namespace

void SDKPageFlowC::PassThroughFilter(SDKQueueC* pInput, SDKQueueC* pOutput, const char* pszWho) {
  if (!pInput || !pOutput) throw ZON_ERR_SOFTWARE;
  enum State { Start, Tags, Data, Next } state = Start;
  SDKMsgC* msg = nullptr;
  for (;;) {
    if (!msg) msg = pInput->GetBuffer(0, nullptr, SDK_TRACE_FILT_THRD);
    const int32_t type = msg->GetType();
    if (type == SDK_MSG_ERROR) break;
    switch (state) {
      case Start:
        SDKPrint(SDK_TRACE_FILT_THRD, "Waiting in start state for WINDOW_START or SCAN_DONE\n");
        if (type == SDK_MSG_SCAN_DONE) break;
        if (type == SDK_MSG_WINDOW_DONE || type == SDK_MSG_TAG_LONG || type == SDK_MSG_DATA) Unexpected(msg);
        if (type == SDK_MSG_WINDOW_START) state = Tags;
        break;
      case Tags:
        SDKPrint(SDK_TRACE_FILT_THRD, "Waiting in tags state for TAG_LONG, TAG_RAT, TAG_ASCII\n");
        if (type == SDK_MSG_WINDOW_START || type == SDK_MSG_WINDOW_DONE || type == SDK_MSG_SCAN_DONE) Unexpected(msg);
        if (IsTag(type)) TraceTag(msg, pszWho);
        if (type == SDK_MSG_DATA) state = Data;
        break;
      case Data:
        SDKPrint(SDK_TRACE_FILT_THRD, "FilterPages:  waiting in data state for DATA or WINDOW_DONE\n");
        if (type == SDK_MSG_WINDOW_START || type == SDK_MSG_TAG_LONG || type == SDK_MSG_SCAN_DONE) Unexpected(msg);
        if (type == SDK_MSG_WINDOW_DONE) state = Next;
        break;
      case Next:
        SDKPrint(SDK_TRACE_FILT_THRD, "Waiting in tags state for TAG_LONG, TAG_RAT, TAG_ASCII\n");
        if (IsTag(type)) {
          TraceTag(msg, pszWho);
        } else if (type == SDK_MSG_NEXTPAGE) {
          SDKPrint(SDK_TRACE_FILT_THRD, "got NEXTPAGE message in ScanNext state (good)\n");
          state = Start;
        } else {
          state = Start;  // the message is taken again in the start state
          continue;
        }
        break;
    }
    if (type == SDK_MSG_SCAN_DONE) break;
    pOutput->PutBuffer(msg);
    msg = nullptr;
  }
  // The batch's end goes on to the next stage.
  pOutput->PutBuffer(msg);
}
