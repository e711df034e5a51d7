// The icon overlays of the dialogs' items, made by kind.
#include "driver/flow/IconControl.h"

#include "classlib/SliderGlyphs.h"
#include "platform/ui/window.h"

CSubclassWnd* CreateIconControl(HWND hWnd, int32_t nItem, int32_t nType) {
  if (nType < kGlyphBrightSun || nType > kGlyphLowContrast) return nullptr;
  if (!hWnd || !GetDlgItem(hWnd, nItem)) return nullptr;
  CSubclassWnd* pOverlay = NewSliderGlyph(nType);
  if (!pOverlay) return nullptr;
  // An overlay whose window could not be made is still ours.
  if (!pOverlay->Create(hWnd, nItem, 0)) {
    delete pOverlay;
    return nullptr;
  }
  return pOverlay;
}
