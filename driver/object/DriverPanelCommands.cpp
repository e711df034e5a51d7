// The driver's own operation-panel command set, the driver class's plain answers of the panel
// waits, and the waits run through the scan panel's library.
#include <atomic>
#include <cstdint>

#include "driver/core/ProfileFunctions.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/DriverControlTags.h"
#include "kit/base/ZonCodes.h"
#include "platform/threads.h"

namespace {

constexpr uint32_t kPanelStop = 0x20000;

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

int32_t SDKDriverC::PanelCommandHost::OptionInt(const char* pszKey, int32_t iDefault) {
  return km::driver::SettingsIni::GetInt(km::driver::kOptionsSection, pszKey, iDefault);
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

int32_t SDKDriverC::PrescanTimer(uint32_t* pdwFlags) {
  const bool bEnding = pM && std::atomic_ref<BYTE>(pM->m_bDriverTerminated).load() != 0;
  const bool bFilterFailed = std::atomic_ref<uint8_t>(m_bFilterThreadEnded).load() != 0;
  if (bEnding || bFilterFailed) {
    if (pdwFlags) *pdwFlags = kPanelStop;
    return ZON_ERR_CANCEL;
  }
  if (pdwFlags) *pdwFlags = 0;
  return 0;
}

int32_t SDKDriverC::Prescan() {
  // The settings read during the prescan know it by the flag and its thread.
  struct Running {
    DriverPrivateData* pRecord;
    explicit Running(DriverPrivateData* p) : pRecord(p) {
      if (!pRecord) return;
      pRecord->m_dwPrescanThreadId.store(GetCurrentThreadId());
      pRecord->m_bPanelPrescan.store(true);
    }
    ~Running() {
      if (pRecord) pRecord->m_bPanelPrescan.store(false);
    }
  } running(pM.get());
  return RunPrescanWait();
}

uint32_t SDKDriverC::PanelSeparation(void* pfnYield, int32_t lMode, int32_t lInterval) {
  if (!pM || !pM->m_pRuvPanel || m_bScanCancel.load() || m_bScanStop.load()) return kPanelStop;
  return RunSeparationWait(pfnYield, lMode, lInterval);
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

int32_t SDKDriverC::PrescanWaitProc(void* pHost, int32_t /*lPhase*/) {
  auto* pPanelHost = dynamic_cast<SDKDriverPanelHostC*>(static_cast<km::driver::RuvPanelHostC*>(pHost));
  if (!pPanelHost) return ZON_ERR_PARAM;
  uint32_t dwFlags = 0;
  if (const int32_t lCode = pPanelHost->Driver().PrescanTimer(&dwFlags)) return lCode;
  return (dwFlags & kPanelStop) ? ZON_ERR_CANCEL : 0;
}

int32_t SDKDriverC::RunPrescanWait() {
  km::driver::RuvPanelC* pPanel = pM ? pM->m_pRuvPanel : nullptr;
  if (!pPanel) return 0;
  return pPanel->Prescan(&SDKDriverC::PrescanWaitProc, true);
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
