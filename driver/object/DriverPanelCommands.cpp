// The driver's own operation-panel command set, the driver class's plain answers of the panel
// waits, and the waits run through the scan panel's library.
#include <atomic>
#include <cstdint>
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/filter/PageRecords.h"
#include "driver/flow/ScannerState.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/ScanThreadOwnerGuard.h"
#include "driver/settings/DriverControlTags.h"
#include "driver/ui/DialogWindowHelpers.h"
#include "kit/base/ZonCodes.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "platform/ui/window.h"

namespace {

constexpr uint32_t kPanelStart = 0x10000;
constexpr uint32_t kPanelStop = 0x20000;
constexpr uint32_t kPanelSeparate = 0x40000;
constexpr uint32_t kPanelHideAfterWait = 0x20;  // the panel's flag: hidden again after a wait
constexpr int32_t kShowPanelNoActivate = 8;      // the library's show type: shown, not moved
constexpr int32_t kPrescanCancelled = -4701;    // the user cancelled the prescan
constexpr int32_t kUnknownPrescanCode = -4403;  // a prescan callback code the driver does not know
constexpr int32_t kPrescanSizeNoticeCode = 200;  // the re-sampled size notice

// The punch-hole images of a prescan pass, freed once its image is made.
void FreeDeleteHoleImages(PageBufferList* pList) {
  if (!pList) return;
  LogPrintf("DriverPanelCommands(%d) : delete pDeleteHoleParams 0x%08x", __LINE__, LoggedAddress(pList));
  delete pList;
}

}  // namespace

DriverPanelCommandsC& SDKDriverC::PanelCommands() {
  std::call_once(m_PanelCommandsOnce, [this] { m_pPanelCommands = MakePanelCommands(); });
  return *m_pPanelCommands;
}

std::unique_ptr<DriverPanelCommandsC> SDKDriverC::MakePanelCommands() {
  return std::make_unique<DriverPanelCommandsC>(*this, *pM, *this, m_PanelCommandHost);
}

PanelCommandHostC& SDKDriverC::PanelCommandHostOf() { return m_PanelCommandHost; }

DWORD SDKDriverC::PanelCommandHost::ScanThreadId() { return m_Driver.m_dwScanThreadId.load(); }

int32_t SDKDriverC::PanelCommandHost::OptionInt(km::driver::NumberKey key, int32_t iDefault) {
  return km::driver::SettingsIni::GetInt(km::driver::kOptionsSection, key, iDefault);
}

void SDKDriverC::PanelCommandHost::ObjectPosition(int32_t lPositionFunction) {
  m_Driver.ObjectPosition(static_cast<uint8_t>(lPositionFunction));
}

CCritSec& SDKDriverC::PanelCommandHost::ScanStateLock() { return m_Driver.m_csScanState; }

km::driver::RuvPanelC* SDKDriverC::PanelCommandHost::ScanPanel() {
  return m_Driver.pM ? m_Driver.pM->m_pRuvPanel : nullptr;
}

uint32_t SDKDriverC::WaitForStartKey() { return 0; }

int32_t SDKDriverC::StartKeyPressed() { return 0; }

// The prescan dialog closes when the driver ends or the host cancels the scan. A failed filter
// thread is no reason here: the prescan's images are made on the panel's thread, not by it, and
// its failure reaches the scan thread at its next put into the queues, which ends the batch once
// the prescan is over.
int32_t SDKDriverC::PrescanTimer(uint32_t* pdwFlags) {
  const bool bEnding = pM && std::atomic_ref<BYTE>(pM->m_bDriverTerminated).load() != 0;
  if (bEnding || m_bScanCancel.load()) {
    if (pdwFlags) *pdwFlags = kPanelStop;
    return ZON_ERR_CANCEL;
  }
  if (pdwFlags) *pdwFlags = 0;
  return 0;
}

bool SDKDriverC::SavePrescanSettings() {
  DriverPrivateData& d = *pM;
  // Without the driver's private folder there is no prescan file: nothing is written elsewhere.
  if (d.m_szPrescanFile[0] == '\0') {
    WriteLog("Prescan settings not saved: no prescan file");
    return false;
  }
  try {
    CCritSecLock hold(d.m_csPanelSettings);
    m_PanelHost.SaveAllTags(d.m_szPrescanFile, GetSectionName().c_str());
  } catch (int32_t code) {
    LogPrintf("Prescan settings not saved (%d)", static_cast<int>(code));
    return false;
  }
  return true;
}

void SDKDriverC::RestorePrescanSettings() {
  DriverPrivateData& d = *pM;
  // While a batch runs its thread keeps a copy of the settings of its own, and the panel's
  // changes reach the settings everyone else reads: both go back. The thread answers as another
  // thread for the first restore, and as itself for the second.
  class NotOwner {
   public:
    explicit NotOwner(SDKDriverC& driver) : m_Driver(driver), m_dwOwner(driver.m_dwOwnerThreadId.load()) {
      if (m_Driver.IsOwnerThread()) m_Driver.m_dwOwnerThreadId.store(0);
    }
    ~NotOwner() { m_Driver.m_dwOwnerThreadId.store(m_dwOwner); }
    NotOwner(const NotOwner&) = delete;
    NotOwner& operator=(const NotOwner&) = delete;

   private:
    SDKDriverC& m_Driver;
    DWORD m_dwOwner;
  };
  const bool bOwner = IsOwnerThread();
  try {
    CCritSecLock hold(d.m_csPanelSettings);
    // The file holds the windows' values; the front side's manual values, which the brightness
    // and contrast everyone reads stand on, follow them.
    {
      NotOwner others(*this);
      m_PanelHost.RestoreAllTags(d.m_szPrescanFile, GetSectionName().c_str());
      SyncManualBrightnessContrast();
    }
    if (bOwner) {
      m_PanelHost.RestoreAllTags(d.m_szPrescanFile, GetSectionName().c_str());
      SyncManualBrightnessContrast();
    }
  } catch (int32_t code) {
    LogPrintf("Prescan settings not restored (%d)", static_cast<int>(code));
  }
}

void SDKDriverC::ClearPrescanScanState() {
  DriverPrivateData& d = *pM;
  d.m_BatchScanState.ClearFlags();
  d.m_BatchScanState.ClearSizes();
  for (DeskewInfo& info : d.m_DeskewInfo) info.Clear();
  for (km::driver::ScanRect& rect : d.m_SpreadSizeDetect) rect.Reset();
  d.m_lSeparation = 0;  // the separation state: no partition waits for the next page
  d.m_ScannerSeparation.SetNone();
}

int32_t SDKDriverC::Prescan() {
  DriverPrivateData* pData = pM.get();
  if (!pData) return 1;
  // The settings read during the prescan know it by the flag and its thread.
  struct Running {
    DriverPrivateData& d;
    std::atomic<bool>& bSaved;
    Running(DriverPrivateData& data, std::atomic<bool>& saved) : d(data), bSaved(saved) {
      d.m_bPanelPrescan.store(true);
      WriteLog("m_pRuvPanel->Prescan start");
    }
    ~Running() {
      WriteLog("m_pRuvPanel->Prescan finish");
      d.m_bPanelPrescan.store(false);
      d.m_dwPrescanThreadId.store(0);
      bSaved.store(false);
    }
  };
  // A simulated connection has its made-up page ready before the prescan reads it.
  if (DeviceIsSimulated()) FreeSimulationImage();
  // The simulated scanner's no-page answers are behind: the prescan's page is read afresh.
  pData->m_lSimulationNoPageCount = 0;
  int32_t lResult = 0;
  bool bSettingsSaved = false;
  if (pData->m_pRuvPanel) {
    // Each prescan image saves the settings it is made with: going back restores the last
    // image's, and nothing when no image was made.
    m_bPrescanSettingsSaved.store(false);
    Running running(*pData, m_bPrescanSettingsSaved);
    lResult = RunPrescanWait();
    bSettingsSaved = m_bPrescanSettingsSaved.load();
  } else {
    lResult = RunPrescanWait();  // 0 without a scan panel
  }
  for (PageBuffer* pBuffer : {pData->m_pPageFrontImageBuffer.get(), pData->m_pPageBackImageBuffer.get()})
    if (pBuffer) pBuffer->SetPointer(0, nullptr, FILE_BEGIN);
  const bool bFront = pData->m_pPageFrontImageBuffer && pData->m_pPageFrontImageBuffer->GetSize() != 0;
  const bool bBack = pData->m_pPageBackImageBuffer && pData->m_pPageBackImageBuffer->GetSize() != 0;
  switch (lResult) {
    case km::ruvpanel::kPrescanGoBack:
      // Back to the settings the last prescan image was made with.
      if (bSettingsSaved) RestorePrescanSettings();
      return 1;
    case ZON_ERR_CANCEL:
      // The paper is put back; a scanner that cannot do it does not turn the cancel into an error.
      try {
        ObjectPosition(0);
      } catch (int32_t code) {
        LogPrintf("Prescan cancel : ObjectPosition throw %d", static_cast<int>(code));
      }
      ClearPrescanScanState();
      if (bFront) DataErase(0, 1, 0);
      if (bBack) DataErase(0, 0, 1);
      // The separation the cancelled page had pending goes with it.
      pData->m_bBatchSepPending = 0;
      LogPrintf("throw %d", static_cast<int>(kPrescanCancelled));
      throw kPrescanCancelled;
    case 0:
      if (bFront) {
        DataErase(0, 1, 0);
        AllReset(0, km::driver::kStateReSamplingScan);
      }
      if (bBack) {
        DataErase(0, 0, 1);
        AllReset(0, km::driver::kStateReSamplingScan);
      }
      return 1;
    default:
      ClearPrescanScanState();
      LogPrintf("throw %d", static_cast<int>(lResult));
      throw lResult;
  }
}

uint32_t SDKDriverC::PanelSeparation(void* pfnYield, int32_t lMode, int32_t lInterval) {
  if (!pM || !pM->m_pRuvPanel) return kPanelStop;
  DriverPrivateData& d = *pM;
  // A stop already asked for ends the wait before it begins.
  std::atomic_ref<BYTE> stop(d.m_bStopRequested);
  std::atomic_ref<BYTE> deferred(d.m_bStopKeyDeferred);
  if (stop.load() != 0 || deferred.load() != 0) {
    stop.store(0);
    deferred.store(0);
    return kPanelStop;
  }
  if (m_bScanCancel.load() || m_bScanStop.load()) return kPanelStop;
  // The user is to press a key on the panel: it shows, in front of every other window, as topmost
  // as it was.
  if (!d.m_bPanelRaiseSwitch && SettingLong(TagMember::PanelMode) != 0) {
    ShowScanPanel(kShowPanelNoActivate, 0);
    if (HWND hPanel = d.m_pRuvPanel->GetWindowHandle(1))
      km::driver::RaiseWindow(hPanel, (GetWindowLong(hPanel, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
  }
  SetPanelState(4, 0);
  // A batch partition is the answer of this wait's start, not of an earlier one.
  d.m_lSeparation = 0;
  const uint32_t dwFlags = RunSeparationWait(pfnYield, lMode, lInterval);
  if (pM->m_pRuvPanel->GetCreationFlags() & kPanelHideAfterWait) ShowScanPanel(0, false);
  if (dwFlags & kPanelStart) {
    SetPanelState(lMode, 0);
    uint32_t dwKeys = dwFlags;
    if (SettingLong(TagMember::TagBatchPartition) != 0 && SettingLong(TagMember::DetectJobSep) != 0) {
      CheckBatchPartition(&dwKeys);
    } else if (dwFlags & kPanelSeparate) {
      d.m_ScannerSeparation.SetThisPage();
    }
  } else {
    d.m_ScannerSeparation.SetNone();
  }
  if (dwFlags & kPanelStop) {
    stop.store(0);
    deferred.store(0);
  }
  return dwFlags;
}

uint32_t SDKDriverC::WaitLoopYieldProc(km::driver::RuvPanelHostC* pHost) {
  auto* pPanelHost = dynamic_cast<SDKDriverPanelHostC*>(pHost);
  if (!pPanelHost) return kPanelStop;
  SDKDriverC& driver = pPanelHost->Driver();
  if ((driver.pM && std::atomic_ref<BYTE>(driver.pM->m_bDriverTerminated).load() != 0) ||
      driver.m_bScanCancel.load())
    return kPanelStop;
  // The TWAIN front end's callback may end the wait; not at the first poll of a separation wait,
  // which the start-key poll answers alone.
  if (!(driver.pM && driver.pM->m_bSeparationWaitEntered.load())) {
    if (TwainYieldProcC::Callback pfnYield = TwainYieldProcC::Resolve(driver.SettingLong(TagMember::TwainYieldProc))) {
      if (pfnYield() != 0) return kPanelStop;
    }
  }
  return driver.WaitForStartKey();
}

int32_t SDKDriverC::DriverPrescanProc(void* pHost, intptr_t lArgument, int32_t lCode, intptr_t lFlags,
                                      void* pRecord) {
  auto* pPanelHost = dynamic_cast<SDKDriverPanelHostC*>(static_cast<km::driver::RuvPanelHostC*>(pHost));
  if (!pPanelHost || !pPanelHost->Driver().pM) return ZON_ERR_PARAM;
  SDKDriverC& driver = pPanelHost->Driver();
  DriverPrivateData& d = *driver.pM;
  CCritSecLock hold(d.m_csPanelSend);
  switch (lCode) {
    case km::ruvpanel::kPrescanReadImage:
      WriteLog("DriverPrescanProc(RUV_PRESCAN_READIMAGE) Start");
      d.m_dwPrescanThreadId.store(GetCurrentThreadId());
      WriteLog("DriverPrescanProc(RUV_PRESCAN_READIMAGE) End");
      return 0;
    case km::ruvpanel::kPrescanFilterImage: {
      WriteLog("DriverPrescanProc(RUV_PRESCAN_FILTERIMAGE) Start");
      d.m_dwPrescanThreadId.store(GetCurrentThreadId());
      int32_t lResult = 0;
      try {
        driver.PrescanHeaviestScanAhead();
        // The side's size is announced before its page is read.
        if (!d.m_ScanArea[d.m_bFrontSide ? 0 : 1].bSizeNotice)
          driver.ReSamplingDispatch(nullptr, kPrescanSizeNoticeCode, 1);
        // The page is read again and made with the present settings at every pass.
        PageBuffer* pFront = d.m_pPageFrontImageBuffer.get();
        PageBuffer* pBack = d.m_pPageBackImageBuffer.get();
        if (pFront && pFront->GetSize() != 0) {
          driver.DataErase(0, 1, 0);
          driver.AllReset(0, km::driver::kStateReSamplingScan);
        } else if (pBack && pBack->GetSize() != 0) {
          driver.DataErase(0, 0, 1);
          driver.AllReset(0, km::driver::kStateReSamplingScan);
        }
        driver.ReScanDirectionNotice(nullptr);
        // The punch-hole images are read first, with the batch's settings: this thread acts as
        // the batch's meanwhile.
        std::unique_ptr<PageBufferList, decltype(&FreeDeleteHoleImages)> holes(nullptr, &FreeDeleteHoleImages);
        if (driver.SettingLong(TagMember::TagDeleteHole) != 0 || driver.SettingLong(TagMember::TagSpreadSize) != 0) {
          ScanThreadOwnerGuard owner(driver);
          PageBufferList* pHoles = nullptr;
          try {
            driver.DeleteHolePrescan(&pHoles);
          } catch (...) {
            FreeDeleteHoleImages(pHoles);
            throw;
          }
          holes.reset(pHoles);
        }
        // The scanner is asked for the page again (or starts scanning it) before it is read.
        driver.ScanAhead(nullptr, 0, nullptr, -1, 0);
        lResult = driver.PrescanReadPage(lArgument, pRecord);
        if (lResult == 0) {
          if (pFront) pFront->m_bActive = true;
          if (lFlags) *reinterpret_cast<uint32_t*>(lFlags) = 0;
          // The image's making may take the punch-hole images over (it clears the pointer then).
          PageBufferList* pHoles = holes.release();
          try {
            lResult = driver.PrescanPrepareImage(pRecord, &pHoles);
          } catch (...) {
            holes.reset(pHoles);
            throw;
          }
          holes.reset(pHoles);
        }
      } catch (int32_t code) {
        lResult = code;
      }
      WriteLog("DriverPrescanProc(RUV_PRESCAN_FILTERIMAGE) End");
      return lResult;
    }
    case km::ruvpanel::kPrescanTimer: {
      WriteLog("DriverPrescanProc(RUV_PRESCAN_TIMER) Start");
      const int32_t lResult = driver.PrescanTimer(static_cast<uint32_t*>(pRecord));
      WriteLog("DriverPrescanProc(RUV_PRESCAN_TIMER) End");
      return lResult;
    }
    case km::ruvpanel::kPrescanViewFinish:
      WriteLog("DriverPrescanProc(RUV_PRESCAN_VIEWFINISH) Start");
      if (lFlags & 2) driver.SetPanelState(4, 1);
      WriteLog("DriverPrescanProc(RUV_PRESCAN_VIEWFINISH) End");
      return 0;
    default:
      return kUnknownPrescanCode;
  }
}

int32_t SDKDriverC::RunPrescanWait() {
  km::driver::RuvPanelC* pPanel = pM ? pM->m_pRuvPanel : nullptr;
  if (!pPanel) return 0;
  return pPanel->Prescan(&SDKDriverC::DriverPrescanProc, true);
}

uint32_t SDKDriverC::RunSeparationWait(void* pfnYield, int32_t lMode, int32_t lInterval) {
  km::driver::RuvPanelC* pPanel = pM ? pM->m_pRuvPanel : nullptr;
  if (!pPanel) return kPanelStop;
  const auto pfnPoll =
      pfnYield ? reinterpret_cast<km::driver::RuvPanelC::PollProc>(pfnYield) : &SDKDriverC::WaitLoopYieldProc;
  pM->m_bSeparationWaitEntered.store(true);
  const uint32_t dwFlags = pPanel->WaitForPanelKey(pfnPoll, lMode, static_cast<DWORD>(lInterval));
  pM->m_bSeparationWaitEntered.store(false);
  // A wait that cannot run (no panel window) reads as stop, never as a start.
  return dwFlags == UINT32_MAX ? kPanelStop : dwFlags;
}
