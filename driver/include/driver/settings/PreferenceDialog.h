// The dialogs' user-preset buttons and the dialog that names a new preset ("PREFERENCEDIALOG"):
//   - SDKAddPreference: runs the dialog; when no further preset may be added afterwards, the
//     dialog's controls are updated and the focus moves to the control after the button.
//   - SDKDeletePreference: deletes the selected preset after asking, and empties the selection;
//     the controls are updated and the focus moves to the control before the button.
//   - The dialog's handlers: the start empties the name (at most 32 characters); the exit trims
//     the name, refuses an empty one or one holding "\" ("Invalid name.", the dialog stays
//     open), asks before a preset of the same name (case and character width ignored) is
//     replaced, saves the current settings under the name and shows it as the selected preset
//     without loading it.
// Texts are looked up in the runtime's translations; an insert goes in as it stands.
#pragma once

#include <cstdint>
#include <span>

#include "platform/modules.h"
#include "platform/types.h"

class SDKDriverBaseC;

namespace km::driver {

// The name's edit control of the dialog.
inline constexpr int kPreferenceNameItem = 1167;

int32_t SDKAddPreference(SDKDriverBaseC* pDriver, HWND hButton);
int32_t SDKDeletePreference(SDKDriverBaseC* pDriver, HWND hButton);

int32_t PREFERENCEDIALOG_start(SDKDriverBaseC* pDriver, HWND hDialog);
// 0 to close, ZON_ERR_CANCEL to keep the dialog open.
int32_t PREFERENCEDIALOG_exit(SDKDriverBaseC* pDriver, HWND hDialog);
int32_t PREFERENCEDIALOG_exitcancel(SDKDriverBaseC* pDriver, HWND hDialog);

// Their entries in the module's export table: the push functions by their plain names, the
// handlers decorated ("_PREFERENCEDIALOG_start@8" ...).
std::span<const km::platform::ExportEntry> PreferenceDialogExports();

}  // namespace km::driver
