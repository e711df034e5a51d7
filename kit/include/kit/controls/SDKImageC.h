// SDKImageC ("SDKOwnerDraw"): a window whose behaviour an exported function of the driver module
// supplies. Text: Number[,Function]. The function, found by its name exactly as written when the
// window is made, gets WM_CREATE and then every message of the window, SDK_OWNERDRAW_UPDATE at
// each refresh; without it (no comma, no such export, or a name of 256 characters or more, which
// is not looked up) the window behaves as a plain window. The control makes no child: its window
// is the wrapper.
#pragma once

#include <cstdint>

#include "kit/controls/SDKCustCtrlC.h"

// The function: (driver, the number of the text, the window, the message, wParam, lParam).
using SDKOwnerDrawProc = int32_t (*)(SDKDriverBaseC* pDriver, uint32_t dwNumber, HWND hwnd, UINT uMsg,
                                     WPARAM wParam, LPARAM lParam);

// Sent (wParam and lParam 0) at every refresh of the control.
inline constexpr UINT SDK_OWNERDRAW_UPDATE = WM_USER + 100;

class SDKImageC : public SDKCustCtrlC {
 public:
  SDKImageC();
  void Update() override;
  void ParseText(const char* pszText) override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  char m_szFunctionName[256] = "";
  SDKOwnerDrawProc m_pfnFunction = nullptr;
  uint32_t m_dwNumber = 0;
};
