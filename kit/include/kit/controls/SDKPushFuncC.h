// SDKPushFuncC ("SDKPushFunc"): a push button that runs a function the driver module exports,
// named in its text: Func[,&Label[,EnableTag[,Flag]]] ("SDKDefaultFunc,&Default"). The function
// is looked up at creation (the button is disabled until the next refresh when there is none)
// and at every push, under its plain name, then as "_" Func "@8"; it is called with (driver,
// wrapper window) and every control is refreshed after it. The enable tag shows and enables the
// button; a Flag beginning with "1" shows the elevation shield. With BS_BITMAP or BS_ICON in its
// style the label names the button's image.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"
#include "kit/dialogs/SDKDialogTypes.h"

class SDKPushFuncC : public SDKCustCtrlC {
 public:
  SDKPushFuncC() = default;
  ~SDKPushFuncC() override;
  void Update() override;
  void ParseText(const char* pszText) override;
  void OnPush() override;
  bool IsPushControl() override { return true; }

  // The module's export of the function, or null.
  SDKDialogHandler FindFunction() const;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  char* m_pszFunctionName = nullptr;
  HANDLE m_hImage = nullptr;
  uint8_t m_bShield = 0;
};
