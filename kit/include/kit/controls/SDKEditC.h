// SDKEditC ("SDKEdit"): an edit box with a tag's value text; what the user types is written when
// the box loses the focus (at once with param "1"). Text: Tag[|mask][,param][<limit:N>][<spin>]
// [<combo>] or the properties "spin", "limit" and "combo". A spin steps through the tag's
// choice; a limit caps the characters (derived from the tag's maximum without a number); combo
// mode adds a drop button (SDKEditSliderC) that opens a slider over the same tag. A box of
// several lines moves the focus on Tab.
//
// SDKEditSliderC ("SDKEditSlider"): that drop button; a click opens the "SDKHSlider" drop-down
// under the edit box.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

struct _NM_UPDOWN;

class SDKEditC : public SDKCustCtrlC {
 public:
  SDKEditC();
  ~SDKEditC() override;
  void Update() override;
  bool ParseProperties(const char* pszText) override;
  // Sets the box's character limit.
  virtual void FormatValue();

  void SetEnabled(bool bOn);
  // The position of the tag's value in its choice (the value read as a number with a single
  // entry; 0 when it is not one of them).
  int32_t CurrentIndex();
  // A step of the spin control: what was typed is written first, then the next entry.
  void OnSpin(const _NM_UPDOWN& notice);
  // Takes the box's messages before its own procedure (kept in the box's properties).
  void Subclass();
  bool IsComctlAtLeast(int32_t iMajor, int32_t iMinor) { return IsVersionAtLeast("comctl32.dll", iMajor, iMinor); }

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // Registers "SDKEdit" and "SDKEditSlider" (unregistered the other way round).
  static void Register();
  static void Unregister();

  uint8_t m_bLimitOn = 0;
  uint8_t m_bSpin = 0;
  uint8_t m_bCombo = 0;
  int32_t m_lLimit = -1;
  HWND m_hSpin = nullptr;
  HWND m_hSlider = nullptr;
  uint8_t m_bJustSpun = 0;
  int32_t m_lLastWidth = 0;
  uint8_t m_bMultiline = 0;
  WNDPROC m_pfnOwnProc = nullptr;

 private:
  // Puts a value text into the box; the change it notifies is no edit.
  void ShowText(const char* pszText);
  void Commit();
  static LRESULT BoxProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  uint8_t m_bShowingText = 0;  // ShowText is setting the box's text
};

class SDKEditSliderC : public SDKCustCtrlC {
 public:
  void Update() override;
  void OnPush() override;
  bool ParseProperties(const char* pszText) override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  HINSTANCE m_hInstance = nullptr;
  HWND m_hPopup = nullptr;
  HWND m_hOwner = nullptr;
  int32_t m_lThumb = 16;
  char m_szText[128] = "";
};
