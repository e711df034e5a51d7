// What the dialogs' add and delete buttons share: the dialog an add button runs, and where the
// focus goes when a button has nothing left to do.
#pragma once

#include "platform/types.h"

class SDKDriverC;
class SDKTagBaseC;

namespace km::driver {

// Runs the dialog over the active window with the driver's dialog flags less their top bit; when
// the button's enabling setting is no longer available afterwards, as UpdateAndFocusBeside with
// the control after the button.
void RunAddDialog(SDKDriverC& driver, const char* pszDialog, SDKTagBaseC& enabling, HWND hButton);
// The dialog's controls updated, and the focus to the control after (GW_HWNDNEXT) or before
// (GW_HWNDPREV) the button, when there is one.
void UpdateAndFocusBeside(SDKDriverC& driver, HWND hButton, UINT uWhich);

}  // namespace km::driver
