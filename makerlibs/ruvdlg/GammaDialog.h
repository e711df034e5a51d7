// The dialog library's gamma dialog (platform/interfaces/ruvdlg.h): the user picks a curve, edits
// its table with the mouse or level by level, or has it follow a gamma factor, and switches the
// custom curves on or off.
#pragma once

#include <cstdint>

#include "platform/interfaces/ruvdlg.h"
#include "platform/types.h"

namespace km::ruvdlg {

// Control ids of the dialog: a radio button per curve from kGammaDialogCurveFirst on, the curve
// view, an input and an output level with the button that sets the one to the other, the two
// modes, the factor with its limits, the switch and the reset of the shown curve.
inline constexpr int kGammaDialogCurveFirst = 1101;
inline constexpr int kGammaDialogView = 1010;
inline constexpr int kGammaDialogInput = 1011;
inline constexpr int kGammaDialogOutput = 1012;
inline constexpr int kGammaDialogSetLevel = 1013;
inline constexpr int kGammaDialogModeCurve = 1020;
inline constexpr int kGammaDialogModeFactor = 1021;
inline constexpr int kGammaDialogFactor = 1022;
inline constexpr int kGammaDialogFactorLimits = 1023;
inline constexpr int kGammaDialogOn = 1030;
inline constexpr int kGammaDialogReset = 1031;

// The curve view's window class, registered while the library is loaded.
inline constexpr char kGammaCurveViewClass[] = "RuvGammaCurveView";
bool RegisterGammaCurveView(HINSTANCE hInstance);
void UnregisterGammaCurveView(HINSTANCE hInstance);

int32_t ShowGammaDialogA(HWND hOwner, GammaDialogInfo* pInfo, const char* pszFace, int32_t lPointSize);

}  // namespace km::ruvdlg
