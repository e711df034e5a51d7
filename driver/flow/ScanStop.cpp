// Stop and panel read: the stop step the kit's page loop calls once a stop was requested (STOP
// BATCH while the scanner feeds ahead), and the panel read step that picks up the settings the
// scan panel delivered.
#include "classlib/DriverLog.h"
#include "driver/flow/ScanStep.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

void SDKDriverC::ScanStop(uint32_t dwFlags) {
  km::driver::ScanStepScope step(pM->m_dwStepInProgress, km::driver::kStepStop);
  try {
    _ScanStop(dwFlags);
  } catch (int32_t code) {
    LogPrintf("ScanStop(23) : throw %d", static_cast<int>(code));
    throw;
  }
}

void SDKDriverC::_ScanStop(uint32_t dwFlags) {
  DriverPrivateData& data = *pM;
  WriteLog("ScanStop Start");
  SDKDriverBaseC::ScanStop(dwFlags);
  SetScanStop();
  if (data.m_bScanAheadActive) {
    StopBatch();
    // The batch finish erases the scanner's page data and empties the page buffers.
    data.m_bPageDataKept = 1;
    m_bScanStop.store(true);
    data.m_bStopLatched.store(false);
  }
  WriteLog("ScanStop End");
}

void SDKDriverC::ScanReadPanel() {
  km::driver::ScanStepScope step(pM->m_dwStepInProgress, km::driver::kStepReadPanel);
  try {
    _ScanReadPanel();
  } catch (int32_t code) {
    LogPrintf("ScanReadPanel(13) : throw %d", static_cast<int>(code));
    throw;
  }
}

void SDKDriverC::_ScanReadPanel() {
  DriverPrivateData& data = *pM;
  WriteLog("ScanReadPanel Start");
  // The panel delivered settings: what it still holds is taken in before the page (each record
  // through ReceiveSettings, its answer not looked at).
  if (data.m_bPanelSettingsPending.load()) {
    if (data.m_pRuvPanel) data.m_pRuvPanel->ReadAllSettings();
    data.m_bPanelSettingsPending.store(false);
  }
  WriteLog("ScanReadPanel End");
}
