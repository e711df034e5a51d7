// Help in windows: context help ids, WM_HELP and WM_CONTEXTMENU, the caption's help button, the
// WinHelp viewer and the HTML Help module ("hhctrl.ocx").
//
// F1 in a dialog (IsDialogMessage) or in a window whose procedure passes the key to
// DefWindowProc sends WM_HELP with a HELPINFO to the window with the focus; DefWindowProc passes
// WM_HELP and WM_CONTEXTMENU on to the parent of a child window, so the dialog hears of them.
// A right button released over a window whose procedure leaves WM_RBUTTONUP to DefWindowProc
// sends it WM_CONTEXTMENU (wParam the window, lParam the point on the screen). A window with
// WS_EX_CONTEXTHELP and a caption shows a "?" button beside its close box; pressing it
// (SC_CONTEXTHELP) puts the thread into help mode: the next left button press on one of the
// window's children is not delivered but sends that child WM_HELP with the press's point.
//
// No help viewer runs on this system: WinHelp and the HTML Help module's HtmlHelpA (ordinal 14)
// each record every request they accept as one line of a log in the temporary folder,
// "<command> <data> <file>" ("winhelp.log", "hhctrl.log"). WinHelp refuses (FALSE) a request
// for a help file that does not exist, HELP_QUIT excepted.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;

#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

#define SC_CONTEXTHELP 0xF180

// WinHelp commands.
#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_INDEX 0x0003u
#define HELP_CONTENTS 0x0003u
#define HELP_HELPONHELP 0x0004u
#define HELP_CONTEXTPOPUP 0x0008u
#define HELP_CONTEXTMENU 0x000Au
#define HELP_FINDER 0x000Bu
#define HELP_WM_HELP 0x000Cu

// HtmlHelpA commands.
#define HH_DISPLAY_TOPIC 0x0000u
#define HH_HELP_CONTEXT 0x000Fu

BOOL SetWindowContextHelpId(HWND hWnd, DWORD dwContextHelpId);
DWORD GetWindowContextHelpId(HWND hWnd);

// The dialog help of a WinHelp file. HELP_WM_HELP and HELP_CONTEXTMENU take an array of
// {control id, context id} pairs ended by a pair of zeros; their data is recorded as the first
// pair's context id.
BOOL WinHelp(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

namespace km::platform::ui {

// Sends WM_HELP for a window as F1 does (the HELPINFO's item is the window, its point the
// cursor's); answers the procedure's answer.
LRESULT SendHelpFor(HWND hwnd);
// Whether the calling thread waits for the click of the caption's help button.
bool InContextHelpMode();

// One recorded help request.
struct HelpRequest {
  UINT command = 0;
  unsigned long long data = 0;
  std::string file;
};
// The requests the WinHelp viewer ("winhelp.log") or the HTML Help module ("hhctrl.log") recorded
// under the current root, oldest first.
std::vector<HelpRequest> RecordedHelpRequests(const char* pszLogName);

}  // namespace km::platform::ui
