// SDKVScrollC ("SDKVScroll"): the vertical twin of SDKHScrollC; entry 0 at the top.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKVScrollC : public SDKCustCtrlC {
 public:
  void Update() override;
  bool ParseProperties(const char* pszText) override;
  // A scroll request of the bar (code, thumb position); -1 without a tag.
  LRESULT OnScroll(int iCode, int iThumb);

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  COLORREF m_crScrollColor = 0xFFFFFFFF;  // none
};
