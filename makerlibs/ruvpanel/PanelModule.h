// The panel library's module: its instance and its window class.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace km::ruvpanel {

HINSTANCE ModuleInstance();
bool RegisterPanelClass(HINSTANCE hInstance);
void UnregisterPanelClass(HINSTANCE hInstance);

// The prescan's use of the panels: whether the window is a panel's (and then the driver it
// belongs to), and an event raised to that driver as the panel raises it.
bool PrescanPanel(HWND hWnd, void** ppDriver);
int32_t RaisePanelEvent(HWND hWnd, int32_t lEvent, intptr_t lValue, void* pData);
// NotifyPanel's prescan codes (kSetPrescanScript, kSetPrescanImageFile).
int32_t SetPrescanOption(int32_t lCode, const char* pszText, const void* pData);

}  // namespace km::ruvpanel
