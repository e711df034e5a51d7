// Private: what the frame and the default window procedure ask of a window's system menu.
#pragma once

#include "platform/ui/window.h"

namespace km::platform::ui {

// True unless the window's system menu lacks an enabled Close command.
bool IsSystemCloseEnabled(HWND hwnd);

}  // namespace km::platform::ui
