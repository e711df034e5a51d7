// The library's module table: the host's entry point, the functions the kit and the maker's
// libraries find by name, and the entry points of the remote link's client virtual driver.
#include <vector>

#include "driver/helpers/HelpFunctions.h"
#include "driver/object/DriverModule.h"
#include "driver/object/MaintenanceLauncher.h"
#include "driver/settings/DriverControlTags.h"
#include "driver/settings/DropOutDialog.h"
#include "driver/settings/GammaDialog.h"
#include "driver/settings/PageSizeDialog.h"
#include "driver/settings/PreferenceDialog.h"
#include "driver/ui/ModelDialogHandlers.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonMain.h"
#include "kit/controls/SDKPushFunctions.h"
#include "kit/dialogs/SDKDialogExports.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/remote/CCitrixClient.h"
#include "platform/modules.h"

namespace {

// The dialogs' help button: the topic of the driver's current dialog.
int32_t ExportedHelpFunc(SDKDriverBaseC* pDriver, HWND hOwner) {
  // The cast gives null when pDriver is null or is a kit driver that is no HelpDriverC, so
  // SDKHelpFunc can be handed a null driver from here.
  return km::driver::SDKHelpFunc(dynamic_cast<km::driver::HelpDriverC*>(pDriver), hOwner);
}

int32_t ExportedSetLocaleEnable() { return km::driver::SetLocaleEnable(); }

int32_t ExportedSelectColorBegin(SDKDriverBaseC* pDriver, int32_t lValue) {
  return StaticSelectColorBegin(pDriver, lValue);
}

// The custom drop-out colour buttons.
int32_t ExportedCustomDropoutFrontFunc(SDKDriverBaseC* pDriver, HWND hOwner) {
  return km::driver::SDKCustomDropoutFrontFunc(pDriver, hOwner);
}
int32_t ExportedCustomDropoutBackFunc(SDKDriverBaseC* pDriver, HWND hOwner) {
  return km::driver::SDKCustomDropoutBackFunc(pDriver, hOwner);
}

// The scanner-adjustment button.
int32_t ExportedMaintenanceFunc(SDKDriverBaseC* pDriver, HWND hOwner) {
  return km::driver::SDKMaintenanceFunc(pDriver, hOwner);
}

// Gathers the whole table by value: first the entries named here, then the lists that the dialog
// and remote-link sources supply. Callers look functions up by these strings, so a changed
// spelling still compiles but is no longer found.
std::vector<km::platform::ExportEntry> BuildExports() {
  using km::platform::Export;
  // A leading underscore with "@8" is the decorated 32-bit stdcall form, the number being the
  // bytes of arguments: two of four bytes each. The maintenance function stands under both its
  // plain and its decorated name, and both lead to the same wrapper.
  std::vector<km::platform::ExportEntry> entries{
      Export("ZonMain", &ZonMain),
      Export("SDKHelpFunc", &ExportedHelpFunc),
      Export("SetLocaleEnable", &ExportedSetLocaleEnable),
      Export("_StaticSelectColorBegin@8", &ExportedSelectColorBegin),
      Export("SDKMaintenanceFunc", &ExportedMaintenanceFunc),
      Export("_SDKMaintenanceFunc@8", &ExportedMaintenanceFunc),
      Export("_EXTENDEDBATCHSEPDIALOG_start@8", &EXTENDEDBATCHSEPDIALOG_start),
      Export("SDKCustomDropoutFrontFunc", &ExportedCustomDropoutFrontFunc),
      Export("SDKCustomDropoutBackFunc", &ExportedCustomDropoutBackFunc),
      Export("SDKGammaDlgFunc", &km::driver::SDKGammaDlgFunc),
      Export("SDKOpenGammaFunc", &km::driver::SDKOpenGammaFunc),
      Export("SDKDialogFunc", &SDKDialogFunc),
  };
  // A braced list in a range-for needs one element type, so a function added here must return the
  // same type as the others.
  for (auto exports : {SDKPresetDialogExports(), SDKNetworkDialogExports(), SDKCitrixClientExports(),
                       km::driver::PageSizeDialogExports(), km::driver::PreferenceDialogExports(),
                       SDKPushFunctionExports(), km::driver::ModelDialogExports()}) {
    // Nothing is merged or dropped: a name that occurs in two lists stands twice in the table.
    entries.insert(entries.end(), exports.begin(), exports.end());
  }
  return entries;
}

}  // namespace

// C linkage keeps the name unmangled and the default visibility keeps it in the library's dynamic
// symbols, so it can be looked up by name.
extern "C" __attribute__((visibility("default"))) const km::platform::ModuleExports* km_module_exports() {
  // Built once, at the first call. The table below keeps a bare pointer into this vector, so the
  // vector must be static, be made first and never grow afterwards.
  static const std::vector<km::platform::ExportEntry> entries = BuildExports();
  static const km::platform::ModuleExports table{entries.data(), entries.size(), &km::driver::DllMain, nullptr};
  return &table;
}
