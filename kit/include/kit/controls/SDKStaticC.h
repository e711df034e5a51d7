// SDKStaticC ("SDKStatic"): a static text. Texts: Tag?Label (the label, shown, hidden and
// greyed with the tag), Tag (the tag's value text), #N (string N of the string table) and #0
// (the kit's version text). It never changes a tag; a comma is part of the tag name.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKStaticC : public SDKCustCtrlC {
 public:
  void Update() override;
  void ParseText(const char* pszText) override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  // The size of the text of a #N form.
  static constexpr size_t kStringTextSize = 1024;
};
