// SDKCheckBoxC ("SDKCheckBox"): a check box that stands for one value of a tag. Text:
// Tag[|mask],OnValue[,&Label]. Checked exactly while the tag's value text is the (localised)
// on-value; a click on an unchecked box writes the on-value, on a checked box the first other
// entry of the tag's choice. The check state always follows the tag (Update sets it).
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKCheckBoxC : public SDKCustCtrlC {
 public:
  void Update() override;
  void OnPush() override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();
};

// The push message of the check box (WM_USER + 5): runs OnPush as a click does.
inline constexpr UINT SDK_CHECKBOX_PUSH = 0x405;
