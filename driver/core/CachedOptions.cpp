// Options the process keeps once read.
#include "driver/core/CachedOptions.h"

#include <map>
#include <mutex>
#include <string>

#include "driver/core/BoundedNumbers.h"
#include "driver/core/ProfileFunctions.h"
#include "platform/paths.h"

namespace km::driver {
namespace {

// The options every driver instance of the process shares, as first read, per root folder.
// Entries are never removed.
struct ProcessOptions {
  std::mutex lock;
  std::map<std::string, int32_t> customPageSizeMaxCount;
  std::map<std::string, int32_t> userPreferenceMaxCount;
  std::map<std::string, int32_t> gomiEraseMode;
  std::map<std::string, int32_t> colorEmphasisSaturationMin;
  std::map<std::string, int32_t> colorEmphasisValueMax;
};

ProcessOptions& Options() {
  static ProcessOptions options;
  return options;
}

int32_t ReadForProcess(std::map<std::string, int32_t> ProcessOptions::*kept, NumberKey key, int32_t lDefault) {
  ProcessOptions& options = Options();
  const std::lock_guard<std::mutex> guard(options.lock);
  int32_t& lValue = (options.*kept)[km::platform::Root()];
  if (lValue == 0) lValue = SettingsIni::GetInt(ModuleSection().c_str(), key, lDefault);
  return lValue;
}

}  // namespace

int32_t CachedOptionsC::CustomPageSizeMaxCount() {
  return ReadForProcess(&ProcessOptions::customPageSizeMaxCount, "CustomPageSizeMaxCount", 100);
}

int32_t CachedOptionsC::UserPreferenceMaxCount() {
  return ReadForProcess(&ProcessOptions::userPreferenceMaxCount, "UserPreferenceMaxCount", 100);
}

int32_t CachedOptionsC::GomiEraseMode(int32_t lModeSet) {
  return ReadForProcess(&ProcessOptions::gomiEraseMode, "GomiEraseMode", lModeSet);
}

int32_t CachedOptionsC::ColorEmphasisSaturationMin() {
  return ReadForProcess(&ProcessOptions::colorEmphasisSaturationMin, "ColorEmphasisSaturationMin", 85);
}

int32_t CachedOptionsC::ColorEmphasisValueMax() {
  return ReadForProcess(&ProcessOptions::colorEmphasisValueMax, "ColorEmphasisValueMax", 170);
}

}  // namespace km::driver
