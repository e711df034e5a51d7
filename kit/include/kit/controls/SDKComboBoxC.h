// SDKComboBoxC ("SDKComboBox"): a drop-down list of a tag's choice texts with its value selected;
// choosing an entry writes it. Text: [%n%]Tag[%m][|mask][,Param]. A prefix n lists only the
// values that divide n, a suffix m only the multiples of m (the first and last entries always),
// and either makes the box editable: a typed value is written when the focus leaves. The list
// is rebuilt only when the choice changed, and a refresh leaves a focused box or an open list
// alone. Param "1" on a list-only box keeps it disabled.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKChoiceBaseC;

class SDKComboBoxC : public SDKCustCtrlC {
 public:
  SDKComboBoxC();
  void Update() override;
  // Refills the list from the choice (filtered) and selects the tag's value, or shows it as the
  // box's text when it is not listed.
  void FillList(SDKChoiceBaseC& choice);

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  uint8_t m_bActive = 1;     // 0 while the list is open: refreshes leave the box alone
  int32_t m_lLastFirst = -1;  // the first and last choice values the last refresh saw
  int32_t m_lLastLast = -1;
  uint8_t m_bListOnly = 0;   // no "%" in the text: a drop-down list without an edit field

 private:
  void FitWrapperToChild();
};
