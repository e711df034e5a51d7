// Private: the list box and combo box procedures, and how a combo box's dropped list reaches it.
#pragma once

#include "platform/ui/window.h"

namespace km::platform::ui {

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l);

// The dropped list asks its combo box to close: wParam TRUE takes the list's selection.
constexpr UINT kComboCloseList = WM_USER + 0x7F0;

}  // namespace km::platform::ui
