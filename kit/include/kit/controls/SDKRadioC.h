// SDKRadioC ("SDKRadio"): a radio button that stands for one value of a tag. Text:
// Tag[|mask],Value[,&Label]. Buttons of one tag form a group through the refresh of every
// control: pushing one writes its value, and each button then checks or clears itself by the
// tag's value; only the checked button of a group is a tab stop.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKRadioC : public SDKCustCtrlC {
 public:
  void Update() override;
  void OnPush() override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();
};
