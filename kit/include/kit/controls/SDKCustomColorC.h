// SDKCustomColorC ("SDKCustomColor"): a colour swatch of a long tag. Text: the tag name. The tag's
// values 0 to 3 stand for fixed colours (0 the button face, 1 red, 2 green, 3 blue), any other
// value is the colour itself (0x00BBGGRR). A click or Space opens the colour dialog on the tag's
// colour (white for 0) and stores the colour chosen with OK as it is. The control makes no child:
// its window is the wrapper. The dialog's 16 custom colours are the process's, shared by every
// custom-colour control and kept between uses.
#pragma once

#include <cstdint>

#include "kit/controls/SDKCustCtrlC.h"

class SDKCustomColorC : public SDKCustCtrlC {
 public:
  SDKCustomColorC();
  void Update() override;
  void OnPush() override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  // The colour a value paints (0: the button face's colour) and the colour the dialog starts on
  // (0: white).
  static COLORREF PaintColor(int32_t lValue);
  static COLORREF DialogColor(int32_t lValue);

  int32_t m_lReserved = 1;

 private:
  void Paint();
  void DrawFocus(HDC hdc);
};
