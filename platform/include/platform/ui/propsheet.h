// Property sheets: pages (child dialogs from templates) under a tab control, with OK, Cancel,
// Apply and Help buttons, modal or modeless.
//
// The tabs are made with the sheet; a page's window is made when it is first shown (the start
// page with the sheet), as a child dialog of the sheet placed in the tab control's display area
// as it lies then. Each page's procedure gets its PROPSHEETPAGE (the copy the sheet keeps, whose
// flags the page may change) as the WM_INITDIALOG parameter. With PSH_USECALLBACK the header's
// callback hears PSCB_INITIALIZED once the start page is made, before it is shown.
//
// Pages hear of the sheet by WM_NOTIFY with a PSHNOTIFY and answer through DWLP_MSGRESULT:
// PSN_SETACTIVE when shown, PSN_KILLACTIVE before another page shows or the sheet applies
// (non-zero keeps the page), PSN_APPLY on OK and Apply to every page made so far (PSNRET_INVALID
// keeps the sheet open on that page), PSN_QUERYCANCEL to the page shown on Cancel, Esc or the
// close box (non-zero keeps the sheet open), then PSN_RESET to every page made; PSN_HELP to the
// page shown when Help is pressed. With PSH_HASHELP the sheet has a Help button (IDHELP), enabled
// while the page shown has PSP_HASHELP.
//
// A modal sheet answers 1 when the user pressed OK or had applied before cancelling, 0 for a
// cancel without an Apply, -1 when a page template is missing or the sheet cannot be made. A
// modeless sheet answers its window; OK and Cancel end it (PSM_GETCURRENTPAGEHWND then answers
// null) and its owner destroys it.
#pragma once

#include "platform/types.h"
#include "platform/ui/dialog.h"
#include "platform/ui/tabcontrol.h"

#define PSP_DEFAULT 0x0000
#define PSP_DLGINDIRECT 0x0001
#define PSP_USETITLE 0x0008
#define PSP_HASHELP 0x0020
#define PSP_USEHEADERTITLE 0x1000

#define PSH_DEFAULT 0x0000
#define PSH_PROPSHEETPAGE 0x0008
#define PSH_NOAPPLYNOW 0x0080
#define PSH_USECALLBACK 0x0100
#define PSH_HASHELP 0x0200
#define PSH_MODELESS 0x0400

#define PSCB_INITIALIZED 1

#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

// Control ids of the sheet's own controls.
#define ID_APPLY_NOW 0x3021
#define IDC_PROPSHEET_TAB 0x3020

typedef struct _PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCSTR pszTemplate;  // a template of the module's resources
  HICON hIcon;
  LPCSTR pszTitle;  // with PSP_USETITLE; else the template's caption
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  const void* pResource = nullptr;  // with PSP_DLGINDIRECT: the template's bytes in its place
  LPCSTR pszHeaderTitle = nullptr;  // with PSP_USEHEADERTITLE; kept for the page's own use
} PROPSHEETPAGE, *LPPROPSHEETPAGE;

// The header's callback: (sheet, PSCB_INITIALIZED, 0); its answer is not used.
using PFNPROPSHEETCALLBACK = int (*)(HWND hwnd, UINT uMsg, LPARAM lParam);

typedef struct _PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HICON hIcon;
  LPCSTR pszCaption;
  UINT nPages;
  UINT nStartPage;
  const PROPSHEETPAGE* ppsp;
  PFNPROPSHEETCALLBACK pfnCallback = nullptr;  // with PSH_USECALLBACK
} PROPSHEETHEADER, *LPPROPSHEETHEADER;

typedef struct _PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

INT_PTR PropertySheet(const PROPSHEETHEADER* lppsph);
