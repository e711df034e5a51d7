// The icons the scan panel and the brightness dialogs lay over their dialog items: a glyph
// overlay of a kind (0 bright sun, 1 dark sun, 2 high contrast, 3 low contrast) made with its
// window over the item.
#pragma once

#include <cstdint>

#include "platform/types.h"

class CSubclassWnd;

// The overlay of the kind laid over item nItem of the window. Null for a kind outside 0 to 3, a
// window without the item, or an overlay whose window could not be made. The overlay belongs to
// its window: it goes when the window is destroyed.
CSubclassWnd* CreateIconControl(HWND hWnd, int32_t nItem, int32_t nType);
