// The first and last step of a batch, its cancellation, and the two batch-start helpers: the
// batch's scan areas and the stop requested just after the last page.
//
// The kit's loop calls the guards (ScanBatchStart, ScanBatchFinish, ScanCancel), which hold the
// step's bit of the step word while the body (the ...Proc operation) runs.
#include <algorithm>
#include <new>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/commands/CommandStatistics.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/flow/FlowTrace.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "platform/sync.h"
#include "platform/timeapi.h"
#include "platform/ui/window.h"
#include "kit/tags/SDKReadMemoC.h"

namespace {

// A batch the hook before it refuses; the code has no text of its own.
constexpr int32_t kErrBatchStartRefused = -4404;
constexpr int32_t kTagDetectJobSep = 0x5A7;
constexpr int32_t kPanelStateHidden = 0x20;
constexpr int32_t kShowScanPanelManualFeed = 8;
constexpr int32_t kScanPanelBatchStart = 2;
constexpr int32_t kSendAllSettings = 4;
constexpr int32_t kReadPageBothSidesFirst = 0x04;
constexpr size_t kSettingFileNameChars = 260;

unsigned BatchAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Puts a flag back to its former value on every exit.
class BatchFinishMark {
 public:
  explicit BatchFinishMark(std::atomic<bool>& flag) : m_Flag(flag), m_bFormer(flag.exchange(true)) {}
  ~BatchFinishMark() { m_Flag.store(m_bFormer); }
  BatchFinishMark(const BatchFinishMark&) = delete;
  BatchFinishMark& operator=(const BatchFinishMark&) = delete;

 private:
  std::atomic<bool>& m_Flag;
  bool m_bFormer;
};

}  // namespace

// ---- Batch start ----

void SDKDriverC::ScanBatchStart(uint32_t dwFlags) {
  km::driver::ScanStepScope step(pM->m_dwStepInProgress, km::driver::kStepBatchStart);
  if (!pM->m_ScannerState.bScan && CheckBatchStart(0)) {
    KM_TRACE_THROW(kErrBatchStartRefused);
    throw kErrBatchStartRefused;
  }
  try {
    ScanBatchStartProc(dwFlags);
  } catch (int32_t code) {
    KM_TRACE_THROW(code);
    throw;
  }
}

bool SDKDriverC::CheckBatchStart(int32_t /*lUnused*/) { return false; }

void SDKDriverC::ScanBatchStartProc(uint32_t dwFlags) {
  DriverPrivateData& data = *pM;
  WriteLog("ScanBatchStart Start");
  data.m_CommandData.lBatchCompression = SettingLong(TagMember::Compression);
  EraseChangedScanData();
  data.m_bPaper = 0;
  if (SettingLong(TagMember::ManualFeedEx) != 0 && data.m_ManualFeedPanelWait.m_lId != -1)
    SetSettingLong(TagMember::DocumentPlace, data.m_ManualFeedPanelWait.m_lId);

  const std::string section = km::driver::ModuleSection();
  if (km::driver::SettingsIni::GetInt(section.c_str(), "SaveSettings") != 0) {
    std::string file = km::driver::ReadSetScanIni(section.c_str(), "SettingFileName", "");
    if (file.size() >= kSettingFileNameChars) file.resize(kSettingFileNameChars - 1);
    if (!file.empty())
      TagSaveFile(reinterpret_cast<uintptr_t>(section.c_str()), reinterpret_cast<uintptr_t>(file.c_str()));
  }
  ClearCommandStatistics();
  if (!data.m_ScannerState.bScan) data.m_CommandData.ReSamplingMode.Clear();

  data.m_bScanPreconditions = CheckScanPreconditions() ? 1 : 0;
  // The read transfers are planned again for this batch's settings: a plan kept from the last
  // batch has the line size of its image format, and reads cut at it lose a new format's lines.
  data.m_bTransferPlanSet = 0;
  data.m_bFirstPageHandled = 0;
  data.m_lScanFlags = static_cast<LONG>(dwFlags);

  FreeBatchScanAreas();
  data.m_dwBatchStartTick = GetTickCount();
  if (!data.m_ScannerState.bScan) ExchangeScanValue(0);
  if (!PageBufferHoldsPage(data.m_pPageFrontImageBuffer))
    for (LONG& count : data.m_alBatchPageCount) count = 0;
  if (data.m_bPrescan == 0) data.m_bPrescan = static_cast<BYTE>(SettingLong(TagMember::TagPreScan) != 0);

  CheckPendingStop(1);
  CreateScanPanel(kScanPanelBatchStart);
  if (!PageBufferHoldsPage(data.m_pPageFrontImageBuffer) && !PageBufferHoldsPage(data.m_pPageBackImageBuffer))
    data.m_CommandData.lScanAheadMaxPages = SettingLong(TagMember::ScanAheadMaxPages);
  data.m_lBatchDetectJobSep = SettingLong(TagMember::DetectJobSep);
  SaveScanAreas(0, 0, 0);

  TraceImageGeometry("ScanBatch Start");
  data.m_lPageCounter = 0;
  if (data.m_pRuvPanel && SettingLong(TagMember::ManualFeedEx) != 0 && SettingLong(TagMember::PanelMode) != 0 &&
      (data.m_lPanelState & kPanelStateHidden) == 0)
    ShowScanPanel(kShowScanPanelManualFeed, 0);

  data.m_lPageScanCount = 0;
  // References read from another scanner than the one on the connection now are read again.
  if (LeavesShadingToDriver()) GammaShading().PrepareDeviceData();
  // The page scan sends one window or both by the both-sides flag, which reading the FrontBack
  // setting recomputes: a host's change of the sides since it was last read counts from here.
  SettingLong(TagMember::FrontBack);
  try {
    PageScanCommon(1);
  } catch (int32_t code) {
    // The loop reports the code it received and does not cancel the batch a second time.
    if (code == ZON_ERR_CANCEL) m_bScanCancel = false;
    KM_TRACE_THROW(code);
    throw;
  }
  WriteLog("ScanBatchStart END");
}

void SDKDriverC::FreeBatchScanAreas(const char* pszLogLine) {
  if (!pM->m_lpBatchScanSize) return;
  LogPrintf(pszLogLine, BatchAddress(pM->m_lpBatchScanSize.get()));
  pM->m_lpBatchScanSize.reset();
  pM->m_nBatchScanAreas = 0;
}

void SDKDriverC::SaveScanAreas(int32_t, int32_t, int32_t) {
  SDKReadMemoC::Scope memo(this);  // the settings are worked out once here
  DriverPrivateData& data = *pM;
  if (data.m_lpBatchScanSize) return;
  const int32_t front = std::max<int32_t>(0, SettingLong(TagMember::WindowCountFront));
  const int32_t back = std::max<int32_t>(0, SettingLong(TagMember::WindowCountBack));
  data.m_lpBatchScanSize.reset(new (std::nothrow) BatchScanArea[static_cast<size_t>(front + back) + 1]);
  if (!data.m_lpBatchScanSize) {
    KM_TRACE_THROW(ZON_ERR_NOMEM);
    throw ZON_ERR_NOMEM;
  }
  data.m_nBatchScanAreas = front + back;
  data.m_lBatchRotationPage = SettingLong(TagMember::TagRotationPage);
  const int32_t former = GetWindowValue();
  for (int32_t i = 1; i <= front + back; ++i) {
    SelectWindowValue(i <= front ? i : -(i - front));
    BatchScanArea& area = data.m_lpBatchScanSize[i - 1];
    area.xPosition = SettingRational(TagMember::XPositionInch);
    area.yPosition = SettingRational(TagMember::YPositionInch);
    area.width = SettingRational(TagMember::ImageWidthInch);
    area.length = SettingRational(TagMember::ImageLengthInch);
    area.xResolution = SettingRational(TagMember::XResolution);
    area.yResolution = SettingRational(TagMember::YResolution);
  }
  SelectWindowValue(former);
}

bool SDKDriverC::CheckPendingStop(int32_t lType) {
  DriverPrivateData& data = *pM;
  if (PageBufferHoldsPage(data.m_pPageFrontImageBuffer) || PageBufferHoldsPage(data.m_pPageBackImageBuffer))
    return false;
  const DWORD dwSince = GetTickCount() - data.m_dwLastPageToHostTick.load();
  if (lType != 1 && lType != 2) return false;
  std::atomic_ref<BYTE> stop(data.m_bStopRequested);
  if (SettingLong(TagMember::ScanAhead) != 0 || stop.load() == 0) return false;
  const DWORD dwTenths = dwSince / 100;
  stop.store(0);
  if (static_cast<int64_t>(dwTenths) > SettingLong(TagMember::MaxTime)) return false;
  KM_TRACE_THROW(ZON_ERR_NOPAGE);
  throw ZON_ERR_NOPAGE;
}

// ---- Batch finish ----

void SDKDriverC::ScanBatchFinish(uint32_t dwFlags) {
  // The end of the driver, when it armed the batch-end event, goes on only after the whole
  // finish: the finish still queues the job-separation count and deletes the auto-colour object,
  // which the end of the driver tears down. So the event is signalled last, also after a throw.
  struct BatchEndSignal {
    DriverPrivateData& data;
    ~BatchEndSignal() {
      if (HANDLE hEnd = std::atomic_ref<HANDLE>(data.m_hEndEvent).load()) SetEvent(hEnd);
    }
  } signal{*pM};
  km::driver::ScanStepScope step(pM->m_dwStepInProgress, km::driver::kStepBatchFinish);
  try {
    ScanBatchFinishProc(dwFlags);
  } catch (int32_t code) {
    KM_TRACE_THROW(code);
    throw;
  }
}

void SDKDriverC::ScanBatchFinishProc(uint32_t /*dwFlags*/) {
  DriverPrivateData& data = *pM;
  WriteLog("ScanBatchFinish Start");
  BatchFinishMark finishing(data.m_bScanBatchFinish);
  CCritSecLock lock(data.m_csBatchFinish);

  TraceImageGeometry("ScanBatchFinish START");
  data.m_bScanPreconditions = 0;
  ResetBatchState();
  data.m_bFirstPageHandled = 0;
  LogPrintf("ScanBatchFinish Start Time = %d", static_cast<int>(GetTickCount()));
  ShowCommandStatistics(GetActiveWindow());

  const bool bKeep = data.m_bReSamplingNotErase != 0;
  const bool bAhead = data.m_bScanAheadActive != 0;
  // Every step of the finish goes on after a scanner failure: the batch's own result counts.
  auto untilFailure = [](auto step) {
    try {
      step();
    } catch (int32_t code) {
      LogPrintf("ScanBatchFinish : %d caught", static_cast<int>(code));
    }
  };
  if (!bKeep && (bAhead || !data.m_bDuplex || !IsFirstSide())) {
    AllReset(0, 0xFFFF);
    if (data.m_bVirtualScannerUsed) untilFailure([&] { ObjectPosition(0); });
    data.m_CommandData.ReSamplingMode.Clear();
  }
  if (bAhead) {
    std::atomic_ref<BYTE>(data.m_bStopRequested).store(0);
    std::atomic_ref<BYTE>(data.m_bStopKeyDeferred).store(0);
  }
  FreeBatchScanAreas();
  if (!bKeep) {
    data.m_ScannerSeparation.SetNone();
    data.m_BatchSepRequest.Clear();
  }
  if (bKeep && !bAhead) {
    SDKScanStepsC::ScanBatchFinish(0);
    WriteLog("ScanBatchFinish End (m_bReSamplingNotErase is true)");
    return;
  }

  SendPanelEvent16(0);
  const bool bKeepScanning = !data.m_CommandData.bBatchMode && data.m_bDuplex &&
                             (SettingLong(TagMember::TagReadPage) & kReadPageBothSidesFirst) != 0 && IsFirstSide();
  if (!bKeepScanning) {
    try {
      InitializeScanner();
    } catch (int32_t code) {
      LogPrintf("InitializeScanner throw %d and ScanBatchFinish catch it", static_cast<int>(code));
    }
  }
  if (data.m_bPageDataKept) {
    untilFailure([&] { DataErase(0, 1, 1); });
    ClearPageBuffers(1, 1);
    data.m_bPageDataKept = 0;
  }
  SetPanelState(1, 0);
  SendSettingsToPanel(0, kSendAllSettings);

  if (data.m_lLastStepError.load() == ZON_ERR_NOPAGE) {
    untilFailure([&] {
      PanelStateRecord panel{};
      PanelCommands().GetReadPanel(&panel);
    });
    std::atomic_ref<BYTE>(data.m_bStopRequested).store(0);
    std::atomic_ref<BYTE>(data.m_bStopKeyDeferred).store(0);
    std::atomic_ref<BYTE>(data.m_bStartKeyPressed).store(0);
    m_bScanStop = false;
  }
  WriteLog("m_NoPageTimer.ClearTimer()");
  data.m_NoPageTimer.Stop();
  WriteLog("m_ManualFeedPanelWait.ClearTimer()");
  data.m_ManualFeedPanelWait.ClearTimer();

  SDKScanStepsC::ScanBatchFinish(0);
  LogPrintf("ScanBatchFinish End Time = %d", static_cast<int>(GetTickCount()));
  TraceImageGeometry("ScanBatchFinish END");

  if (!bKeep) {
    SetSettingLong(TagMember::DetectJobSep, data.m_lJobSepCount);
    auto* msg = new (std::nothrow) SDKMsgTagLongC(kTagDetectJobSep, data.m_lJobSepCount);
    if (msg) {
      try {
        PutBufferToQueue(&QueueScan(), msg);
      } catch (int32_t code) {
        LogPrintf("ScanBatchFinish DetectJobSep not queued %d", static_cast<int>(code));
        delete msg;
      }
    }
    data.m_lJobSepCount = 0;
  }
  if (data.m_pcAutoColor && !data.m_ScannerState.bScan) {
    WriteLog("ImageSkip AutoColorClass Batch Finish Proc");
    LogPrintf("delete pM->m_pcAutoColor 0x%08x", BatchAddress(data.m_pcAutoColor.get()));
    data.m_pcAutoColor.reset();
    WriteLog("ImageSkip AutoColorClass Delete Class");
  }
  WriteLog("ScanBatchFinish End");
}

void SDKDriverC::SetScanStop() {
  DriverPrivateData& data = *pM;
  WriteLog("Set SetScanStop Start");
  if (data.m_bScanBatchFinish.load()) {
    WriteLog("Set SetScanStop is skipped because m_bScanBatchFinish");
    return;
  }
  CCritSecLock lock(data.m_csBatchFinish);
  SDKSTIDriverBaseC::SetScanStop();
  if (m_bScanning) {
    WriteLog("m_bScanning = true");
    // A scanner that feeds ahead is told at once; the start-key wait sees the latch.
    if (data.m_bScanAheadActive) StopBatch();
    data.m_bStopLatched.store(true);
  } else {
    WriteLog("m_bScanning = false");
  }
  WriteLog("Set SetScanStop End");
}

// ---- Cancel ----

void SDKDriverC::SetScanCancel() {
  WriteLog("Set ScanCancel Start");
  SDKSTIDriverBaseC::SetScanCancel();
  WriteLog("Set ScanCancel End");
}

void SDKDriverC::ScanCancel(uint32_t dwFlags) {
  km::driver::ScanStepScope step(pM->m_dwStepInProgress, km::driver::kStepCancel);
  try {
    ScanCancelProc(dwFlags);
  } catch (int32_t code) {
    KM_TRACE_THROW(code);
    throw;
  }
}

void SDKDriverC::ScanCancelProc(uint32_t /*dwFlags*/) {
  WriteLog("ScanCancel Start");
  SDKScanStepsC::ScanCancel(0);
  ScanCancelCommon();
  WriteLog("ScanCancel End");
  throw ZON_ERR_CANCEL;
}
