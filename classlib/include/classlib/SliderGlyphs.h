// Slider glyphs: overlays drawn at the ends of the brightness and contrast sliders, a bright or a
// dark sun and a high- or low-contrast disc, on the button-face colour.
#pragma once

#include "classlib/OverlayWindow.h"

// Glyph type numbers as the dialogs give them.
enum SliderGlyphType {
  kGlyphBrightSun = 0,
  kGlyphDarkSun = 1,
  kGlyphHighContrast = 2,
  kGlyphLowContrast = 3,
};

// A sun with eight rays and a large white disc.
class CBrightGlyphWnd : public CSubclassWnd {
 public:
  void OnPaint(HWND window, WPARAM wParam, LPARAM lParam) override;
};

// A smaller sun with a small grey disc.
class CDarkGlyphWnd : public CSubclassWnd {
 public:
  void OnPaint(HWND window, WPARAM wParam, LPARAM lParam) override;
};

// A disc, white on the left and black on the right.
class CHighContrastGlyphWnd : public CSubclassWnd {
 public:
  void OnPaint(HWND window, WPARAM wParam, LPARAM lParam) override;
};

// A disc, light grey on the left and grey on the right.
class CLowContrastGlyphWnd : public CSubclassWnd {
 public:
  void OnPaint(HWND window, WPARAM wParam, LPARAM lParam) override;
};

// A new glyph overlay (not yet created) for a type number; null for an unknown number.
CSubclassWnd* NewSliderGlyph(int type);
