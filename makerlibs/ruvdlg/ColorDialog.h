// The dialog library's colour dialog (platform/interfaces/ruvdlg.h): the user picks a colour as
// its red, green and blue parts and a hue range around it.
#pragma once

#include <cstdint>

#include "platform/interfaces/ruvdlg.h"
#include "platform/types.h"

namespace km::ruvdlg {

// Control ids of the dialog.
inline constexpr int kColorDialogRed = 1001;
inline constexpr int kColorDialogGreen = 1002;
inline constexpr int kColorDialogBlue = 1003;
inline constexpr int kColorDialogRange = 1004;
inline constexpr int kColorDialogSwatch = 1005;
inline constexpr int kColorDialogRangeLimits = 1006;

int32_t ShowColorDialogA(HWND hOwner, ColorDialogParams* pParams, const char* pszFace, int32_t lPointSize);

}  // namespace km::ruvdlg
