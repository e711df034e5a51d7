// The link to the scanner-button application: a driver tells it when it starts (0) and ends (1)
// using a model, so that the application leaves the scanner's buttons alone meanwhile. The link
// counts the running drivers of each model in section "Drivers" of "DriverToButtonApp.ini" (the
// Windows folder), where the application reads them.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/modules.h"
#include "platform/profile.h"

namespace {

constexpr const char kProfile[] = "DriverToButtonApp.ini";

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// Answers the model's count of running drivers after the change, or -1 for a missing model.
int32_t Notify(const char* pszModel, uint8_t bEnding) {
  if (!pszModel || !*pszModel) return -1;
  std::lock_guard<std::mutex> guard(Lock());
  int32_t count = static_cast<int32_t>(GetPrivateProfileInt("Drivers", pszModel, 0, kProfile));
  count = bEnding ? (count > 0 ? count - 1 : 0) : count + 1;
  std::string text = std::to_string(count);
  WritePrivateProfileString("Drivers", pszModel, text.c_str(), kProfile);
  return count;
}

int32_t DriverToButtonApp3(const char* pszModel, uint8_t bEnding) { return Notify(pszModel, bEnding); }
int32_t DriverToButtonApp(const char* pszModel, uint8_t bEnding) { return Notify(pszModel, bEnding); }

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("DriverToButtonApp3", &DriverToButtonApp3),
                  Export("DriverToButtonApp", &DriverToButtonApp))
