// SDKVScrollC ("SDKVScroll"): the vertical twin of SDKHScrollC, entry 0 at the top; a failed
// write is shown by the class procedure, with no refresh for that step.
#pragma once

#include "kit/controls/SDKScrollBarC.h"

class SDKVScrollC : public SDKScrollBarC {
 public:
  void Update() override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();
};
