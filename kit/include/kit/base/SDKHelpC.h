// SDKHelpC: the driver's help object.
//
// It finds the driver's help file (HTML Help "<base>[_<language>].chm", or on systems before
// major version 6 a WinHelp ".hlp"), answers F1 and the context-menu help request in the kit's
// dialogs by finding the control the user means (a label stands for the control after it, a
// group box for its member under the point, a kit control gives its tag's id as the context) and
// shows the help through WinHelp, the HTML Help module or the separate help program
// "<Windows>\zonvale\zonhelp.exe". With setscan.ini's "SDKHelp.DevMode" (section "Scanner") a box
// tells which control and context were found.
//
// Flags: 0x20 an HTML Help file was found, 0x40 help is given per control (set when 0x20 is not).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

class SDKDlgParamsC;

inline constexpr uint32_t SDK_HELP_HTML = 0x20;
inline constexpr uint32_t SDK_HELP_PER_CONTROL = 0x40;

class SDKHelpC {
 public:
  // Builds the class table; throws ZON_ERR_NOMEM or ZON_ERR_SOFTWARE (no table of 1,024 entries
  // or fewer separates the class names).
  SDKHelpC();
  virtual ~SDKHelpC();
  SDKHelpC(const SDKHelpC&) = delete;
  SDKHelpC& operator=(const SDKHelpC&) = delete;

  void SetFlags(uint32_t dwFlags) { m_dwFlags = dwFlags; }
  uint32_t GetFlags() const { return m_dwFlags; }
  bool IsEnabled() const { return m_bEnabled; }
  // Answers the previous value.
  bool SetEnabled(bool bEnabled);
  // The help file found by the last set-up, or null.
  const char* GetHelpPath() const { return m_strPath.empty() ? nullptr : m_strPath.c_str(); }

  // Finds the help file of a driver (its upper-case module name) or of the given file's base
  // name; answers whether help may be shown (enabled).
  bool HelpSetUp(const char* pszDriverName, const char* pszFileName);
  // WM_HELP and WM_CONTEXTMENU of a kit dialog (its window's user data the dialog's
  // parameters): the help of the control meant. 0 when it does nothing.
  LRESULT OnHelpMessage(HWND hwndDialog, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // An HTML Help address through the help program when it exists, else through the HTML Help
  // module's HtmlHelpA (ordinal 14, loaded once); 0 when neither is there.
  int32_t ShowHtmlHelp(HWND hwndOwner, const char* pszAddress, UINT uCommand, uintptr_t dwData);

  // ---- The steps of a help request ----
  // h = h * 33 + c over the name, modulo the table's size.
  static uint32_t ClassHash(const char* pszName, uint32_t iSize);
  // 1: a kit control whose tag gives the context; 0xFF: another kit window class; 0: unknown.
  uint8_t ClassMark(HWND hwnd) const;
  uint32_t TableSize() const { return static_cast<uint32_t>(m_Classes.size()); }
  // The window under a point of the screen: a panel's child under it, refined to a group box's
  // member; else the window itself.
  HWND PanelChildAt(HWND hwnd, POINT pt) const;
  HWND GroupBoxChildAt(HWND hwnd, POINT pt) const;
  // From the window towards its parents, the first help-bearing kit control; else the window.
  HWND FindKitControl(HWND hwnd) const;
  // The control id, a label (Static or group box without a help id) standing for the control
  // after it (hwnd moves there); -1 for a sheet-item panel.
  int32_t ControlId(HWND& hwnd) const;
  // The context id of a control (its tag's id, else its context help id) and its name.
  uint32_t ContextOf(HWND& hwnd, char* pszName, size_t iSize) const;
  // Shows help for a control with the pairs {control id, context id, 0, 0}.
  void Show(SDKDlgParamsC* pParams, HWND hwndDialog, HWND hwndControl, UINT uCommand, const DWORD* pPairs);

 private:
  std::vector<uint8_t> m_Classes;
  std::string m_strPath;
  HMODULE m_hHtmlHelp = nullptr;
  bool m_bEnabled = false;
  uint32_t m_dwFlags = 0;
};
