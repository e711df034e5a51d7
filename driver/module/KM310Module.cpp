// The library's module table: the host's entry point and the functions the kit and the maker's
// libraries find by name.
#include "driver/helpers/HelpFunctions.h"
#include "driver/object/DriverModule.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonMain.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/modules.h"

namespace {

// The dialogs' help button: the topic of the driver's current dialog.
int32_t ExportedHelpFunc(SDKDriverBaseC* pDriver, HWND hOwner) {
  return km::driver::SDKHelpFunc(dynamic_cast<km::driver::HelpDriverC*>(pDriver), hOwner);
}

int32_t ExportedSetLocaleEnable() { return km::driver::SetLocaleEnable(); }

int32_t ExportedSelectColorBegin(SDKDriverBaseC* pDriver, int32_t lValue) {
  return StaticSelectColorBegin(pDriver, lValue);
}

}  // namespace

KM_MODULE_EXPORTS(&km::driver::DllMain, nullptr,
                  km::platform::Export("ZonMain", &ZonMain),
                  km::platform::Export("SDKHelpFunc", &ExportedHelpFunc),
                  km::platform::Export("SetLocaleEnable", &ExportedSetLocaleEnable),
                  km::platform::Export("_StaticSelectColorBegin@8", &ExportedSelectColorBegin))
