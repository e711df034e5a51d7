// The add buttons' dialog run and the buttons' focus.
#include "driver/settings/PushDialogs.h"

#include "driver/object/SDKDriverC.h"
#include "platform/ui/window.h"

namespace {

// The dialog run flags of an add button's dialog: the driver's, less their top bit.
constexpr uint32_t kAddDialogFlagTopBit = 0x80;

}  // namespace

namespace km::driver {

void RunAddDialog(SDKDriverC& driver, const char* pszDialog, SDKTagBaseC& enabling, HWND hButton) {
  driver.SDKRunDialog(GetActiveWindow(), pszDialog, driver.m_dwDialogFlags & ~kAddDialogFlagTopBit);
  if (!enabling.IsAvailable()) UpdateAndFocusBeside(driver, hButton, GW_HWNDNEXT);
}

void UpdateAndFocusBeside(SDKDriverC& driver, HWND hButton, UINT uWhich) {
  driver.UpdateControls(1);
  if (!hButton) return;
  if (HWND hOther = GetWindow(hButton, uWhich)) SetFocus(hOther);
}

}  // namespace km::driver
