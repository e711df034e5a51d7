// SDKHScrollC ("SDKHScroll"): a horizontal scroll bar whose positions are the entries of a tag's
// choice; moving it writes the entry's text. Text: Tag[|mask] and the property "scrollcolor".
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKHScrollC : public SDKCustCtrlC {
 public:
  void Update() override;
  bool ParseProperties(const char* pszText) override;
  // A scroll request of the bar (code, thumb position).
  void OnScroll(int iCode, int iThumb);

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  COLORREF m_crScrollColor = 0xFFFFFFFF;  // none
};
