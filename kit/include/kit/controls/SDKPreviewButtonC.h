// SDKPreviewButtonC ("SDKPreviewButton"): the preview button, "First,&Label[,Tag]" ("0,Pre&view").
// A push runs the host's preview callback, when the PreviewCallback setting holds one, with the
// driver's context block, the button's wrapper and First as a number; else the driver's own
// preview. It is enabled only in dialogs opened for preview (dialog flag 0x8); the tag, when
// given, shows and enables it.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKPreviewButtonC : public SDKCustCtrlC {
 public:
  SDKPreviewButtonC() = default;
  void Update() override;
  void ParseText(const char* pszText) override;
  void OnPush() override;
  bool IsPushControl() override { return true; }

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();
};

// The host's preview callback: (context block, button wrapper, argument), both handles
// registered; 0 for success, else an error code to show.
using SDKPreviewCallback = int32_t (*)(uint32_t dwContextBlock, uint32_t dwWindow, uint32_t dwArgument);
