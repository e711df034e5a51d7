// The driver's own operation-panel command set and the driver class's plain answers of the
// panel waits.
#include <atomic>

#include "driver/core/ProfileFunctions.h"
#include "driver/object/SDKDriverC.h"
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
