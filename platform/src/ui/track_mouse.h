// Private: mouse tracking (TrackMouseEvent) follows the injected mouse.
#pragma once

#include "platform/ui/geometry.h"
#include "platform/ui/handles.h"

namespace km::platform::ui {
// Every injected mouse message, with the window it goes to and its hit-test code.
void TrackMouseOnInput(HWND target, int hitCode, POINT pt);
}  // namespace km::platform::ui
