// Private: what the common dialogs share.
#pragma once

#include "platform/types.h"

namespace km::platform::ui {
// The calling thread's answer of CommDlgExtendedError.
void SetCommDlgError(DWORD error);
}  // namespace km::platform::ui
