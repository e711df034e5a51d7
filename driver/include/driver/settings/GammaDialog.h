// The gamma dialog of the maker's dialog library, as the driver opens it from the dialogs' push
// controls: SDKGammaDlgFunc shows every channel's table, factor and mode and writes back what
// the user confirms; SDKOpenGammaFunc reads a gamma table file into the channel GammaColor
// selects.
#pragma once

#include <cstdint>

#include "platform/types.h"

class SDKDriverBaseC;
class SDKDriverC;

namespace km::driver {

// The dialog library or its ShowGammaDialogA is missing.
inline constexpr int32_t kErrGammaDialogLibrary = -4594;
// The dialog number whose help topic the gamma dialog's Help shows.
inline constexpr int32_t kGammaDialogHelpId = 15;

// Shows the dialog over the owner with a copy of every channel of GammaColor's list (name, the
// table as stored, factor, mode, colour) and the Gamma switch. OK writes the tables, factors and
// modes back channel by channel and sets Gamma to the dialog's switch; anything else leaves every
// setting as it was. 0 for OK; ZON_ERR_CANCEL when cancelled, ZON_ERR_PARAM when the library
// refused the block, ZON_ERR_SOFTWARE for another refusal, kErrGammaDialogLibrary without the
// library; a setting's error as it came. Nothing is thrown.
int32_t ShowGammaSettingsDialog(SDKDriverC& driver, HWND hOwner);

// The push functions. SDKGammaDlgFunc: ShowGammaSettingsDialog, and a result other than 0 and
// ZON_ERR_CANCEL shown as the error's text in a box owned by hOwner; the result. SDKOpenGammaFunc:
// the driver's gamma file loader (LoadGammaFile) into the selected channel's table and length; 0
// (also when the user chose no file), ZON_ERR_PARAM without a channel; a loader's error is thrown
// on once the table has its values back. Both answer ZON_ERR_SOFTWARE for a driver of another
// kind.
int32_t SDKGammaDlgFunc(SDKDriverBaseC* pDriver, HWND hOwner);
int32_t SDKOpenGammaFunc(SDKDriverBaseC* pDriver, HWND hOwner);

}  // namespace km::driver
