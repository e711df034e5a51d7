// SDKPushDlgC ("SDKPushDlg"): a push button that opens another dialog of the module, modal, by
// its template name, with every tag's value saved around it (kept on OK, put back otherwise).
// Text: DialogName[,&Label[,Conditional[,Tag[,Shield]]]]: a conditional button ("1" as its
// third field, read only when it ends the text) shows only while the dialog flags hold 0x2 when
// it is made, and stays hidden otherwise; the tag decides whether it is usable; Shield "1" shows
// the elevation shield.
#pragma once

#include <string>

#include "kit/controls/SDKCustCtrlC.h"

class SDKPushDlgC : public SDKCustCtrlC {
 public:
  SDKPushDlgC() = default;
  ~SDKPushDlgC() override;
  void Update() override;
  void ParseText(const char* pszText) override;
  void OnPush() override;
  bool IsPushControl() override { return true; }

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  int32_t m_bConditional = 0;
  char* m_pszDialogName = nullptr;
  int32_t m_bFocus = 0;
  uint8_t m_bHidden = 0;
  uint8_t m_bShield = 0;

 private:
  // Shown and enabled as the dialog name and the conditional flag allow.
  bool IsAllowed() const;
};
