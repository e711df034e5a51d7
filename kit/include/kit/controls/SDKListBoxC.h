// SDKListBoxC ("SDKListBox"): a list box of a tag's choice texts with its value selected;
// selecting an entry writes it, and a double-click runs the exported push function the text
// names. Text: [%n%]Tag[%m][|mask][,Func] (the filters as the combo box's). The list is rebuilt
// only when the choice, its ends or the tag's availability changed; during a refresh with the
// refreshing flag (the timer control's among them) a tag may refuse it (SDKTagBaseC::CanRefresh).
#pragma once

#include <string>

#include "kit/controls/SDKCustCtrlC.h"

class SDKChoiceBaseC;

class SDKListBoxC : public SDKCustCtrlC {
 public:
  SDKListBoxC();
  void Update() override;
  void FillList(SDKChoiceBaseC& choice);

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  int32_t m_lFirstSignature = -1;
  int32_t m_lLastSignature = -1;
  uint8_t m_bFirstPaint = 0;

 private:
  void Select(const char* pszValue);
};
