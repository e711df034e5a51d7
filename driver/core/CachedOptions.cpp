// Options a driver instance keeps once read.
#include "driver/core/CachedOptions.h"

#include "driver/core/ProfileFunctions.h"

namespace km::driver {

int32_t CachedOptionsC::Read(std::atomic<int32_t>& kept, const char* pszKey, int32_t lDefault) {
  int32_t lValue = kept.load(std::memory_order_relaxed);
  if (lValue != 0) return lValue;
  lValue = SettingsIni::GetInt(ModuleSection().c_str(), pszKey, lDefault);
  kept.store(lValue, std::memory_order_relaxed);
  return lValue;
}

int32_t CachedOptionsC::CustomPageSizeMaxCount() {
  return Read(m_lCustomPageSizeMaxCount, "CustomPageSizeMaxCount", 100);
}

int32_t CachedOptionsC::UserPreferenceMaxCount() {
  return Read(m_lUserPreferenceMaxCount, "UserPreferenceMaxCount", 100);
}

int32_t CachedOptionsC::GomiEraseMode(int32_t lModeSet) { return Read(m_lGomiEraseMode, "GomiEraseMode", lModeSet); }

int32_t CachedOptionsC::ColorEmphasisSaturationMin() {
  return Read(m_lColorEmphasisSaturationMin, "ColorEmphasisSaturationMin", 85);
}

int32_t CachedOptionsC::ColorEmphasisValueMax() { return Read(m_lColorEmphasisValueMax, "ColorEmphasisValueMax", 170); }

}  // namespace km::driver
