// SDKPushButtonC ("SDKPushButton"): a push button that writes one value of a tag. Text:
// Tag[|mask],Value[,&Label]; a click writes the (localised) value text. The button is disabled
// while the value is not one the tag accepts, the tag is unavailable, a scan runs or the tag is
// ignored for the selected scan window; hidden while the tag cannot be set.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKPushButtonC : public SDKCustCtrlC {
 public:
  void Update() override;
  void OnPush() override;
  bool IsPushControl() override { return true; }

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();
};
