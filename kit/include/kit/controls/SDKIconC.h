// SDKIconC ("SDKIcon"): a bitmap chosen by a tag's value, "Tag[|mask],Prefix": the bitmap resource
// named Prefix followed by the value text, upper-cased and without blanks (at most 31
// characters). A click or Space sets the tag to the next value of its list, the first after the
// last. An extended style bit 0x2 at creation loads the bitmaps transparent; the wrapper style
// bit 0x200 turns the centring off.
#pragma once

#include <string>

#include "kit/controls/SDKCustCtrlC.h"

class SDKIconC : public SDKCustCtrlC {
 public:
  SDKIconC() = default;
  void Update() override;
  void OnPush() override;

  // The bitmap name for the tag's present value.
  std::string BitmapName();

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  char m_szBitmapName[32] = "";
  uint8_t m_bTransparent = 0;  // the bitmaps load transparent (taken at WM_CREATE)
};
