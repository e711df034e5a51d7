// SDKHotLinkC ("SDKHotLink"): a hyperlink. Text: Tag[,Target]. Shows the tag's value text,
// underlined and navy blue (a "textcolor" property overrides the colour), with a pointing hand
// as the mouse pointer; a click hands the target (a file, folder or address, from the module's
// own dialog resource) to the shell's "open" verb. It never changes the tag.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKHotLinkC : public SDKCustCtrlC {
 public:
  SDKHotLinkC();
  void Update() override;
  ~SDKHotLinkC() override;
  void ParseText(const char* pszText) override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();
  // The pointing hand: 32 x 32, hot spot (13, 7).
  static HCURSOR CreateHandCursor();

  char m_szTarget[1024] = "";
  HCURSOR m_hHandCursor = nullptr;
  HFONT m_hUnderlineFont = nullptr;
};

// The hot link's text colour: navy blue.
inline constexpr COLORREF SDK_HOTLINK_COLOR = 0x800000;
