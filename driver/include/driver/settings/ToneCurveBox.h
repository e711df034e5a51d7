// The tone-curve box: a dialog of the driver whose template holds a placeholder control with the
// id 1234 shows, in the placeholder's place, the tone curve of the channel GammaColor selects
// (the diagonal while Gamma is 0), and lets the user draw it with the mouse: in the curve mode
// the levels under the pointer, along a straight line while dragging; in the factor mode the
// factor of the curve through the clicked point.
//
// DialogSubclassProc is the window procedure the driver installs on its dialogs and tab pages
// (InstallDialogSubclass). Besides the box it closes a dialog with Cancel (unless the host asked
// for dialogs without Close, or a child program of the driver runs) and spreads the brightness
// and contrast to every window when the extended dialog (id 4) is confirmed. The driver and the
// drag state belong to each dialog window (a window property), so two drivers' boxes never edit
// each other's tables.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "platform/ui/window.h"

class SDKDriverC;

namespace km::driver {

// The placeholder's control id.
inline constexpr int kToneCurveBoxId = 1234;
// The window property that keeps a dialog's previous window procedure.
inline constexpr char kPrevWndProcProperty[] = "RuvPrevWndProc";

// Repaints the box of every window of the driver's open-dialog list that has one.
void RedrawToneCurves(SDKDriverC& driver);
// Paints the box over the placeholder (in an off-screen bitmap first) and its three markers.
void DrawToneCurve(SDKDriverC& driver, HWND hDialog, HWND hPlaceholder);

// The driver's dialog procedure; every message it does not take goes to the previous procedure.
LRESULT DialogSubclassProc(HWND hDialog, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Puts DialogSubclassProc in front of the dialog's procedure when the option "SetWndProc" of the
// "Options" section (default 1) is on, and writes "hwnd=0x%08x, PrevWndProc=0x%08x" to the driver
// log. True when installed; false with the option off, for no window, or when it is installed
// already.
bool InstallDialogSubclass(SDKDriverC& driver, HWND hDialog);

}  // namespace km::driver
