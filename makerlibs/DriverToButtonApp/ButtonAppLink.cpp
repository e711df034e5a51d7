// The link to the scanner-button application: a driver tells it when it starts (0) and ends (1)
// using a model, so that the application leaves the scanner's buttons alone meanwhile. The link
// counts the running drivers of each model in section "Drivers" of "DriverToButtonApp.ini" (the
// Windows folder), where the application reads them.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/modules.h"
#include "platform/profile.h"

namespace {

constexpr const char kProfile[] = "DriverToButtonApp.ini";

// The count a value holds: its leading digits; none (or a missing key) is 0.
int32_t CountOf(const std::optional<std::string>& value) {
  int32_t count = 0;
  for (size_t i = 0; value && i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9' && count < 100000000; ++i)
    count = count * 10 + ((*value)[i] - '0');
  return count;
}

// Answers the model's count of running drivers after the change, or -1 for a missing model or a
// count that could not be written. The count is read, changed and written back under one hold of
// the settings folder's write lock: drivers of other processes starting or ending at the same
// time lose no change.
int32_t Notify(const char* pszModel, uint8_t bEnding) {
  if (!pszModel || !*pszModel) return -1;
  int32_t count = 0;
  const BOOL written = km::platform::UpdatePrivateProfileString(
      "Drivers", pszModel, kProfile, [&count, bEnding](const std::optional<std::string>& value) {
        count = CountOf(value);
        count = bEnding ? (count > 0 ? count - 1 : 0) : count + 1;
        return std::optional<std::string>(std::to_string(count));
      });
  return written ? count : -1;
}

int32_t DriverToButtonApp3(const char* pszModel, uint8_t bEnding) { return Notify(pszModel, bEnding); }
int32_t DriverToButtonApp(const char* pszModel, uint8_t bEnding) { return Notify(pszModel, bEnding); }

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("DriverToButtonApp3", &DriverToButtonApp3),
                  Export("DriverToButtonApp", &DriverToButtonApp))
