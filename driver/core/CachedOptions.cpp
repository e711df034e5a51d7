// Options the process keeps once read.
#include "driver/core/CachedOptions.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "driver/core/BoundedNumbers.h"
#include "driver/core/ProfileFunctions.h"
#include "platform/paths.h"

namespace km::driver {
namespace {

// The options every driver instance of the process shares, as first read, per root folder.
// Entries are never removed. The two list limits keep 0 as "not read yet"; the others keep every
// value they read, 0 included.
struct ProcessOptions {
  std::mutex lock;
  std::map<std::string, int32_t> customPageSizeMaxCount;
  std::map<std::string, int32_t> userPreferenceMaxCount;
  std::map<std::string, std::optional<int32_t>> gomiEraseMode;
  std::map<std::string, std::optional<int32_t>> colorEmphasisSaturationMin;
  std::map<std::string, std::optional<int32_t>> colorEmphasisValueMax;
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

// Read at the first use and kept whatever it is: 0 is a mode and a threshold like any other.
int32_t ReadOnceForProcess(std::map<std::string, std::optional<int32_t>> ProcessOptions::*kept, NumberKey key,
                           int32_t lDefault) {
  ProcessOptions& options = Options();
  const std::lock_guard<std::mutex> guard(options.lock);
  std::optional<int32_t>& value = (options.*kept)[km::platform::Root()];
  if (!value) value = SettingsIni::GetInt(ModuleSection().c_str(), key, lDefault);
  return *value;
}

}  // namespace

int32_t CachedOptionsC::CustomPageSizeMaxCount() {
  return ReadForProcess(&ProcessOptions::customPageSizeMaxCount, "CustomPageSizeMaxCount", 100);
}

int32_t CachedOptionsC::UserPreferenceMaxCount() {
  return ReadForProcess(&ProcessOptions::userPreferenceMaxCount, "UserPreferenceMaxCount", 100);
}

int32_t CachedOptionsC::GomiEraseMode(int32_t lModeSet) {
  return ReadOnceForProcess(&ProcessOptions::gomiEraseMode, "GomiEraseMode", lModeSet);
}

int32_t CachedOptionsC::ColorEmphasisSaturationMin() {
  return ReadOnceForProcess(&ProcessOptions::colorEmphasisSaturationMin, "ColorEmphasisSaturationMin", 85);
}

int32_t CachedOptionsC::ColorEmphasisValueMax() {
  return ReadOnceForProcess(&ProcessOptions::colorEmphasisValueMax, "ColorEmphasisValueMax", 170);
}

}  // namespace km::driver
