// The panel library's module: its instance and its window class.
#pragma once

#include "platform/types.h"

namespace km::ruvpanel {

HINSTANCE ModuleInstance();
bool RegisterPanelClass(HINSTANCE hInstance);
void UnregisterPanelClass(HINSTANCE hInstance);

}  // namespace km::ruvpanel
