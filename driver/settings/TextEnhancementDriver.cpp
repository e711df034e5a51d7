// What the brightness and text-enhancement settings ask of the driver: whether automatic
// brightness or text enhancement is in force, whether a settings dialog is active, and who is
// calling while a scan or the scan panel's prescan runs.
#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/PelmoTagDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKStandardValues.h"
#include "platform/threads.h"

bool PelmoTagDriverC::IsBrightnessAutoOn() {
  const DriverPrivateData* pRecord = SettingsRecord();
  if (!pRecord || pRecord->m_AutoBrightness.bEnabled == 0) return false;
  return Tags().BrightnessAuto.GetLong(0) != 0;
}

bool PelmoTagDriverC::IsTextEnhancedOn() {
  if (!KitBase().CheckImageType(SDK_IMAGE_BITONAL)) return false;
  PelmoTagSetC& tags = Tags();
  if (tags.FilterTextEnhancedEx.GetLong(0) == 0) return false;
  const int32_t lMode = tags.FilterTextEnhancedMode.GetLong(0);
  return lMode >= 1 && lMode <= 4;
}

bool PelmoTagDriverC::IsSetDialogActive() {
  const DriverPrivateData* pRecord = SettingsRecord();
  return pRecord && pRecord->m_iDialogKind == kDialogRequestSettings;
}

// The settings dialog, SETDIALOG (10), the extended dialog (4) or a basic page (30, TWAIN 35) is
// open, however it was opened; the More and Area dialogs the host asks for are none of them.
bool SDKDriverC::IsSetDialogActive() {
  if (PelmoTagDriverC::IsSetDialogActive()) return true;
  for (int32_t lDialogId : {10, 4, 30, 35}) {
    if (IsDialogIdOpen(lDialogId)) return true;
  }
  return false;
}

// MOREDIALOG (7) or a host-direct basic page (34) is open: also when the settings dialog opened it.
bool SDKDriverC::IsSetMoreDialogActive() {
  if (PelmoTagDriverC::IsSetMoreDialogActive()) return true;
  for (int32_t lDialogId : {7, 34}) {
    if (IsDialogIdOpen(lDialogId)) return true;
  }
  return false;
}

bool SDKDriverC::IsScanThreadCaller() {
  if (!pM) return false;
  if (!m_bScanning.load() && !pM->m_bInPageLoaded.load()) return false;
  const DWORD dwThread = GetCurrentThreadId();
  if (dwThread == m_dwScanThreadId.load()) return true;
  return pM->m_bPanelPrescan.load() && dwThread == pM->m_dwPrescanThreadId.load();
}

bool SDKDriverC::IsPanelPrescanRunning() { return pM && pM->m_bPanelPrescan.load(); }
