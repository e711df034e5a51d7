// Keys, cancel and feed errors during a scan: the stop-key checks the page flow calls at its
// steps, the separation check at page start, the common part of a cancel, the jam-less feeding
// steps, and the drain of the model's output queue when the driver ends.
#include <atomic>
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgC.h"
#include "kit/base/ZonCodes.h"
#include "platform/handles.h"
#include "platform/sync.h"
#include "platform/timeapi.h"

namespace {

constexpr uint32_t kKeyStart = 0x10000;
constexpr uint32_t kKeyStop = 0x20000;
constexpr uint32_t kKeySeparation = 0x40000;
constexpr int32_t kReasonNoPage = 2;
constexpr int32_t kReasonPageStart = 5;
// The scan panel's events: the batch ended, and the batch-separation button applies.
constexpr int32_t kPanelEventBatchEnd = 16;
constexpr int32_t kPanelEventSeparation = 18;
constexpr int32_t kSendAllSettings = 4;
constexpr int32_t kErrSkewedDocument = -4709;
constexpr DWORD kFilterThreadWaitStep = 1000;

[[noreturn]] void ThrowStopKeyLogged(int iLine, int32_t iCode) {
  LogPrintf("StopKey(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

}  // namespace

void ScannerSeparation::SetThisPage() {
  m_lState = ThisPage;
  WriteLog("m_ScannerSeparation.SetThisPage");
}

// ---- The scan panel ----

int32_t SDKDriverC::SendPanelEvent16(int32_t lValue) {
  return pM && pM->m_pRuvPanel ? pM->m_pRuvPanel->CallDll(nullptr, kPanelEventBatchEnd, lValue, nullptr) : 0;
}

int32_t SDKDriverC::SendPanelEvent18(int32_t lValue) {
  return pM && pM->m_pRuvPanel ? pM->m_pRuvPanel->CallDll(nullptr, kPanelEventSeparation, lValue, nullptr) : 0;
}

int32_t SDKDriverC::SetPanelState(int32_t lState, int32_t lValue) {
  if (!pM || !pM->m_pRuvPanel) return 0;
  LogPrintf("SetPanelState(0x%08x)", static_cast<uint32_t>(lState));
  return pM->m_pRuvPanel->SetPanelState(lState, lValue != 0);
}

uint32_t SDKDriverC::ReadPanelFlags(int32_t /*lRequest*/) { return 0; }

// ---- Stop key ----

void SDKDriverC::RequestStop(int32_t lReason) {
  if (lReason != kReasonNoPage && m_bScanCancel.load()) std::atomic_ref<BYTE>(pM->m_bStopRequested).store(1);
}

namespace {

// The scan panel's key state for a query, 0 without a panel.
uint32_t PanelKeys(DriverPrivateData& data, int32_t lQuery) {
  return data.m_pRuvPanel ? data.m_pRuvPanel->GetPanelKind(lQuery) : 0;
}

}  // namespace

void SDKDriverC::CheckStopKey(int32_t lReason) {
  DriverPrivateData& data = *pM;
  std::atomic_ref<BYTE> stop(data.m_bStopRequested);
  const SideFlagPair& sides = data.m_PageSideFlags;
  if (data.m_bScanAheadActive || sides.Neither() || sides.Both()) {
    if (PanelKeys(data, 1) & kKeyStop) stop.store(1);
    const uint32_t dwFlags = ReadPanelFlags(0);
    if (dwFlags & kKeyStart) std::atomic_ref<BYTE>(data.m_bPanelKeyFlag).store(1);
    if (dwFlags & kKeyStop) stop.store(1);
  }
  if (!stop.load()) return;
  if (data.m_bScanAheadActive) {
    stop.store(0);
    if (m_bScanCancel.load()) ThrowStopKeyLogged(__LINE__, ZON_ERR_CANCEL);
    ScanStop(static_cast<uint32_t>(data.m_iStopArgument));
    return;
  }
  if (lReason == kReasonNoPage) {
    stop.store(0);
    ThrowStopKeyLogged(__LINE__, ZON_ERR_NOPAGE);
  }
}

void SDKDriverC::CheckStopKeyInRead(int32_t lReason) {
  DriverPrivateData& data = *pM;
  std::atomic_ref<BYTE> stop(data.m_bStopRequested);
  if (PanelKeys(data, 1) & kKeyStop) stop.store(1);
  if (!stop.load()) return;
  if (data.m_bScanAheadActive) {
    stop.store(0);
    ScanStop(static_cast<uint32_t>(data.m_iStopArgument));
    return;
  }
  if (lReason == kReasonNoPage) {
    stop.store(0);
    ThrowStopKeyLogged(__LINE__, ZON_ERR_NOPAGE);
  }
}

// ---- Batch separation ----

bool SDKDriverC::CheckBatchPartition(uint32_t* pdwKeys) {
  DriverPrivateData& data = *pM;
  // A TWAIN front end gets a separation reported whatever DetectJobSep says, unless the
  // separation option withholds it (1): DetectJobSep is the other hosts' switch, which a preset
  // or a settings restore clears for a TWAIN front end, and that would silence its separation.
  bool bReport = true;
  if (data.m_bTwainMode) {
    if (data.m_iSepOption == 1) bReport = false;
  } else if (SettingLong(TagMember::DetectJobSep) == 0) {
    bReport = false;
  }

  if (SettingLong(TagMember::TagBatchPartition) == 1) {
    data.m_ScannerSeparation.SetThisPage();
    if (bReport) data.m_lSeparation = 2;
    data.m_dwBatchSeparationTick = GetTickCount();
    return bReport;
  }

  uint32_t dwKeys = (pdwKeys ? *pdwKeys : 0) | PanelKeys(data, 0);
  const bool bSeparation = (dwKeys & kKeySeparation) != 0;
  if (bSeparation) {
    SendPanelEvent16(0);
    data.m_ScannerSeparation.SetThisPage();
    if (bReport) {
      data.m_lSeparation = 1;
      data.m_ScannerSeparation.SetNextPage();
    }
    data.m_dwBatchSeparationTick = GetTickCount();
  }
  CheckStopKey(kReasonPageStart);
  if (pdwKeys) *pdwKeys = dwKeys;
  return bSeparation && bReport;
}

// ---- Cancel ----

void SDKDriverC::ScanCancelCommon() {
  WriteLog("ScanCancelCommon Start");
  WriteLog("ScanCancelCommon InitializeScanner");
  try {
    InitializeScanner();
  } catch (int32_t) {
    WriteLog("ScanCancelCommon InitializeScanner error");
  }
  WriteLog("ScanCancelCommon InitializeVariable");
  InitializeVariable();
  SendPanelEvent16(0);
  SetPanelState(1, 0);
  SendSettingsToPanel(0, kSendAllSettings);
  WriteLog("ScanCancelCommon End");
}

// ---- Jam-less feeding ----

int32_t SDKDriverC::JamLessCheck(int32_t lCode) {
  if (SettingLong(TagMember::FeederJamless) != 1) return lCode;
  switch (lCode) {
    case ZON_ERR_PAPERJAM:
    case ZON_ERR_COVEROPEN:
    case ZON_ERR_DOUBLEFEED:
    case kErrSkewedDocument:
    case ZON_ERR_SKEW:
      if (SettingLong(TagMember::ManualFeedEx) != 0) ThrowStopKeyLogged(__LINE__, ZON_ERR_NOPAGE);
      return ZON_ERR_NOPAGE;
    default:
      return lCode;
  }
}

void SDKDriverC::JamLessScan(int32_t lStep) {
  if (SettingLong(TagMember::FeederJamless) != 1) return;
  DriverPrivateData& data = *pM;
  const bool bErase = lStep != 1 && lStep != 2;
  const bool bReSampling = data.m_CommandData.ReSamplingMode.IsOn();

  bool bRead = data.m_lJamLessRequest != 0;
  if (!bRead && !bErase) {
    if (SettingLong(TagMember::ScanAhead) != 1) {
      bRead = true;
    } else if (!bReSampling) {
      bRead = data.m_ScannerState.bScan == 0;
    } else {
      bRead = data.m_CommandData.alReSamplingCounter[0] + data.m_CommandData.alReSamplingCounter[1] < 1;
    }
  }

  auto holdsPage = [](const std::unique_ptr<PageBuffer>& p) { return p && p->GetSize() != 0; };
  if (bRead) {
    WriteLog("JamLessScan START");
    if (!holdsPage(data.m_pPageFrontImageBuffer) && !holdsPage(data.m_pPageBackImageBuffer)) {
      try {
        ScanAhead(nullptr, 0, nullptr, -1, 0);
        PreScanGetImage(km::driver::kPreScanIntoPageBuffers, nullptr, nullptr);
      } catch (int32_t code) {
        if (code != ZON_ERR_ENDZONE) {
          WriteLog("JamLessScan Error");
          ThrowStopKeyLogged(__LINE__, code);
        }
      }
      data.m_ManualFeedPanelWait.Start(SettingLong(TagMember::DocumentPlace), lStep);
      WriteLog("JamLessScan END");
    }
  }

  if (bErase && bReSampling) {
    if (holdsPage(data.m_pPageFrontImageBuffer)) {
      DataErase(0, 1, 0);
    } else if (holdsPage(data.m_pPageBackImageBuffer)) {
      DataErase(0, 0, 1);
    }
  }
}


// ---- The end of the driver ----

void SDKDriverC::EndDriverScanWaitProc() {
  WriteLog("EndDriverScanWaitProc start");
  int32_t lError = 0;
  bool bDrained = false;
  int32_t nRounds = 0;
  for (;;) {
    while (!QueueExtra().IsEmpty()) {
      WriteLog("Flush m_qExtra");
      while (!QueueExtra().IsEmpty()) {
        std::unique_ptr<SDKMsgC> msg(TraceGetBuffer(&QueueExtra(), -1, nullptr, 64));
        if (msg && msg->GetType() == SDK_MSG_ERROR) lError = static_cast<SDKMsgErrorC*>(msg.get())->GetCode();
      }
      bDrained = true;
    }
    // The model's filter thread may still be putting its last messages: it is given time to end
    // (it watches the driver's ending flag), never cut short. One that outlasts the rounds is
    // left to the batch's end, which joins it.
    if (!m_hFilterThread) break;
    if (nRounds++ == kFilterThreadWaitRounds) {
      WriteLog("EndDriverScanWaitProc filter thread still running");
      break;
    }
    WriteLog("WaitForSingleObject(pM->m_hFilterThread)");
    if (WaitForSingleObject(m_hFilterThread, kFilterThreadWaitStep) == WAIT_OBJECT_0) {
      CloseHandle(m_hFilterThread);
      m_hFilterThread = nullptr;
    }
  }
  if (bDrained) {
    WriteLog("Put SDKMsgErrorC and SDKMsgScanDoneC");
    if (lError != 0) PutBufferToQueue(&QueueExtra(), new SDKMsgErrorC(lError));
    PutBufferToQueue(&QueueExtra(), new SDKMsgScanDoneC);
  }
  WriteLog("EndDriverScanWaitProc end");
}
