// The default change hook of the driver object, and what the settings ask of the driver's
// private record.
#include "driver/tagcatalog/PelmoTagDriverC.h"

#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"

// Links a settings driver object to the kit base, the model object and the private record behind
// it. KitBase and ModelDriver cast the same m_pKitDriver, keep the result in an atomic and throw
// ZON_ERR_SOFTWARE when the cast yields null. The record queries do not throw for a missing record
// but answer with a fixed value.
void PelmoTagDriverC::SettingChanged() { Tags().ClearSelection(); }

SDKDriverBaseC& PelmoTagDriverC::KitBase() const {
  SDKDriverBaseC* pKit = m_pKitBase.load(std::memory_order_relaxed);
  if (!pKit) {
    // Racing first callers repeat this cast and store the same pointer, provided m_pKitDriver does
    // not change.
    pKit = dynamic_cast<SDKDriverBaseC*>(m_pKitDriver);
    if (!pKit) throw ZON_ERR_SOFTWARE;
    m_pKitBase.store(pKit, std::memory_order_relaxed);
  }
  return *pKit;
}

SDKDriverC& PelmoTagDriverC::ModelDriver() const {
  SDKDriverC* pModel = m_pModelDriver.load(std::memory_order_relaxed);
  if (!pModel) {
    pModel = dynamic_cast<SDKDriverC*>(m_pKitDriver);
    if (!pModel) throw ZON_ERR_SOFTWARE;
    m_pModelDriver.store(pModel, std::memory_order_relaxed);
  }
  return *pModel;
}

bool PelmoTagDriverC::IsTwainMode() {
  const DriverPrivateData* pRecord = SettingsRecord();
  return pRecord && pRecord->m_bTwainMode != 0;
}

void PelmoTagDriverC::SetLowResolution(int32_t lDpi) {
  // 399 dpi sets the flag, 400 clears it; without a record nothing is kept.
  if (DriverPrivateData* pRecord = SettingsRecord()) pRecord->m_bLowResolution = lDpi < 400 ? 1 : 0;
}

int32_t PelmoTagDriverC::GetMaxPresetCount() {
  DriverPrivateData* pRecord = SettingsRecord();
  return pRecord ? pRecord->m_CachedOptions.UserPreferenceMaxCount() : 100;
}

bool PelmoTagDriverC::IsSetMoreDialogActive() {
  const DriverPrivateData* pRecord = SettingsRecord();
  return pRecord && pRecord->m_iDialogKind == kDialogRequestMore;
}
