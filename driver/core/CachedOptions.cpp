// Options a driver instance keeps once read.
#include "driver/core/CachedOptions.h"

#include <map>
#include <mutex>
#include <string>

#include "driver/core/ProfileFunctions.h"
#include "platform/paths.h"

namespace km::driver {
namespace {

// The limits every driver instance of the process shares, as first read, under a lock (any
// thread of any instance may ask). They are kept per root folder: the settings file lies under
// it, and a process that moves its root (the test programs do) reads the other root's options
// once as well. Entries are never removed.
struct ProcessOptionLimits {
  std::mutex lock;
  std::map<std::string, int32_t> customPageSizeMaxCount;
  std::map<std::string, int32_t> userPreferenceMaxCount;
  std::map<std::string, int32_t> colorEmphasisSaturationMin;
  std::map<std::string, int32_t> colorEmphasisValueMax;
};

ProcessOptionLimits& ProcessLimits() {
  static ProcessOptionLimits limits;
  return limits;
}

int32_t ReadForProcess(std::map<std::string, int32_t> ProcessOptionLimits::*kept, const char* pszKey,
                       int32_t lDefault) {
  ProcessOptionLimits& limits = ProcessLimits();
  const std::lock_guard<std::mutex> guard(limits.lock);
  int32_t& lValue = (limits.*kept)[km::platform::Root()];
  if (lValue == 0) lValue = SettingsIni::GetInt(ModuleSection().c_str(), pszKey, lDefault);
  return lValue;
}

}  // namespace

int32_t CachedOptionsC::Read(std::atomic<int32_t>& kept, const char* pszKey, int32_t lDefault) {
  int32_t lValue = kept.load(std::memory_order_relaxed);
  if (lValue != 0) return lValue;
  lValue = SettingsIni::GetInt(ModuleSection().c_str(), pszKey, lDefault);
  kept.store(lValue, std::memory_order_relaxed);
  return lValue;
}

int32_t CachedOptionsC::CustomPageSizeMaxCount() {
  return ReadForProcess(&ProcessOptionLimits::customPageSizeMaxCount, "CustomPageSizeMaxCount", 100);
}

int32_t CachedOptionsC::UserPreferenceMaxCount() {
  return ReadForProcess(&ProcessOptionLimits::userPreferenceMaxCount, "UserPreferenceMaxCount", 100);
}

int32_t CachedOptionsC::GomiEraseMode(int32_t lModeSet) { return Read(m_lGomiEraseMode, "GomiEraseMode", lModeSet); }

int32_t CachedOptionsC::ColorEmphasisSaturationMin() {
  return ReadForProcess(&ProcessOptionLimits::colorEmphasisSaturationMin, "ColorEmphasisSaturationMin", 85);
}

int32_t CachedOptionsC::ColorEmphasisValueMax() {
  return ReadForProcess(&ProcessOptionLimits::colorEmphasisValueMax, "ColorEmphasisValueMax", 170);
}

}  // namespace km::driver
