// SDKHScrollC ("SDKHScroll"): a horizontal scroll bar whose positions are the entries of a tag's
// choice; moving it writes the entry's text. Text: Tag[|mask] and the property "scrollcolor".
#pragma once

#include "kit/controls/SDKScrollBarC.h"

class SDKHScrollC : public SDKScrollBarC {
 public:
  void Update() override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();
};
