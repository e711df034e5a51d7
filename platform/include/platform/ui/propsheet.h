// Property sheets: pages (child dialogs from templates) under a tab control, with OK, Cancel and
// Apply buttons, modal or modeless.
//
// The pages are made when the sheet is, in page order, as child dialogs of the sheet; each
// page's procedure gets its PROPSHEETPAGE (a copy the sheet keeps) as the WM_INITDIALOG
// parameter. Pages hear of the sheet by WM_NOTIFY with a PSHNOTIFY and answer through
// DWLP_MSGRESULT: PSN_SETACTIVE when shown, PSN_KILLACTIVE before another page shows or the
// sheet applies (non-zero keeps the page), PSN_APPLY on OK and Apply (PSNRET_INVALID keeps the
// sheet open on that page), PSN_RESET on Cancel.
//
// A modal sheet answers 1 when the user pressed OK or had applied before cancelling, 0 for a
// cancel without an Apply, -1 when a page template is missing or the sheet cannot be made. A
// modeless sheet answers its window and destroys itself on OK or Cancel.
#pragma once

#include "platform/types.h"
#include "platform/ui/dialog.h"
#include "platform/ui/tabcontrol.h"

#define PSP_DEFAULT 0x0000
#define PSP_DLGINDIRECT 0x0001
#define PSP_USETITLE 0x0008

#define PSH_DEFAULT 0x0000
#define PSH_PROPSHEETPAGE 0x0008
#define PSH_NOAPPLYNOW 0x0080
#define PSH_MODELESS 0x0400

#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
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
} PROPSHEETPAGE, *LPPROPSHEETPAGE;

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
} PROPSHEETHEADER, *LPPROPSHEETHEADER;

typedef struct _PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

INT_PTR PropertySheet(const PROPSHEETHEADER* lppsph);
