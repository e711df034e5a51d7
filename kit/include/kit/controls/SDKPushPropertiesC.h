// SDKPushPropertiesC ("SDKPushProperties"): a button that opens a property sheet of the module's
// templates. Text: Sheets,&Label,Tag,CaptionFormat (the sheets "|"-separated; the caption format
// is everything from the fourth field on, "Properties for %s" without one); the tag shows and
// enables the button. On a sheet-item panel the button also acts when the panel presses it.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKPushPropertiesC : public SDKCustCtrlC {
 public:
  SDKPushPropertiesC();
  ~SDKPushPropertiesC() override;
  void Update() override;
  void ParseText(const char* pszText) override;
  void OnPush() override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  char* m_pszSheets = nullptr;
  char m_szCaptionFormat[128];
  uint8_t m_bHidden = 0;
};
