// Property sheets: a dialog made in code around a tab control, with the pages as child dialogs.
#include "platform/ui/propsheet.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "platform/errors.h"
#include "platform/ui/controls.h"

using namespace km::platform::ui;

namespace {

// Shows a property sheet: PropertySheet copies the caller's pages into a Sheet, finds a template
// for each, builds a frame around the largest, and creates it modal or modeless. SheetProc reaches
// that Sheet through DWLP_USER and turns tab notifications, buttons and PSM_ messages into calls
// to ShowPage, Apply and Cancel, which talk to the pages through NotifyPage. A page's window is
// made when it is first needed, so loops over the windows skip nulls. A page may destroy the sheet
// while it handles a notification, and a modeless Sheet dies with its window, so Apply and Cancel
// test IsWindow before they go on.
struct Sheet {
  std::vector<PROPSHEETPAGE> pages;
  // Parallel to pages: the same index names the page, its template, its window and its tab.
  std::vector<DialogTemplate> templates;
  std::vector<HWND> windows;  // null for a page not made yet
  // As the caller gave it; WM_INITDIALOG clamps it to the last page.
  UINT start = 0;
  // Index of the page showing, -1 until ShowPage has shown the first one.
  int current = -1;
  bool modeless = false;
  // Set by an Apply that every page accepted and not cleared again; it makes a later Cancel of a
  // modal sheet return 1.
  bool applied = false;
  bool ended = false;   // a modeless sheet's OK or Cancel ended it
  bool failed = false;  // the start page could not be made
  bool owned = false;   // a modeless sheet's window owns the state
  HWND tab = nullptr;
  PFNPROPSHEETCALLBACK callback = nullptr;
};

// In dialog units, like the template fields they are added to. kTabRow is the height allowed for
// the row of tabs.
constexpr short kMargin = 4, kButtonWidth = 50, kButtonHeight = 14, kTabRow = 14;

// Null until WM_INITDIALOG stores the pointer and again once WM_NCDESTROY has cleared it.
Sheet* SheetOf(HWND sheet) { return reinterpret_cast<Sheet*>(GetWindowLongPtr(sheet, DWLP_USER)); }

// Sent, not posted, so the page's handler has run to its end when this returns its answer. The
// sheet is given as the source of the notification.
LRESULT NotifyPage(HWND sheet, HWND page, UINT code) {
  PSHNOTIFY n{{sheet, 0, code}, 0};
  return SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// The page's template as a child of the sheet.
DialogTemplate AsChild(DialogTemplate t) {
  // Dropping WS_VISIBLE keeps the page hidden until it has been moved into place and ShowPage
  // shows it.
  t.style &= ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE);
  // DS_CONTROL, with WS_EX_CONTROLPARENT below, lets the Tab key move between the sheet's controls
  // and those inside the page.
  t.style |= WS_CHILD | DS_CONTROL;
  t.exStyle |= WS_EX_CONTROLPARENT;
  t.x = t.y = 0;
  return t;
}

// Makes page `index` in the tab control's display area as it lies now; false when it cannot.
bool MakePage(HWND sheet, Sheet& s, size_t index) {
  if (s.windows[index]) return true;
  // The page gets a pointer to its element of s.pages as its WM_INITDIALOG parameter, so that
  // vector must not grow or move once pages are being made.
  HWND page = CreateDialogFromTemplate(s.pages[index].hInstance, AsChild(s.templates[index]), sheet,
                                       s.pages[index].pfnDlgProc, reinterpret_cast<LPARAM>(&s.pages[index]));
  if (!page) return false;
  // The display area as the tab control lies once the page is made (its initialisation may
  // have moved it).
  RECT area;
  GetWindowRect(s.tab, &area);
  MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&area), 2);
  // TCM_ADJUSTRECT turns a window rectangle into the display area inside it. With the tab control
  // at (6, 6) and an adjusted corner of (4, 24), the page goes to (10, 30).
  RECT inner{0, 0, area.right - area.left, area.bottom - area.top};
  SendMessage(s.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inner));
  MoveWindow(page, area.left + inner.left, area.top + inner.top, inner.right - inner.left, inner.bottom - inner.top,
             FALSE);
  // Pages come after the tab control in the tab order, before the buttons.
  SetWindowPos(page, s.tab, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Recorded last: while the page's own initialisation runs, the sheet still counts it as not
  // made.
  s.windows[index] = page;
  return true;
}

// Shows page `index` (made first when it is not yet) and hides the one that showed.
void ShowPage(HWND sheet, Sheet& s, int index) {
  // The range test also covers the -1 that TCM_GETCURSEL gives when no tab is selected.
  if (index < 0 || index >= static_cast<int>(s.windows.size()) || index == s.current) return;
  if (!MakePage(sheet, s, static_cast<size_t>(index))) {
    // The tab control may already have moved its selection, so it is put back to the page that
    // still shows. TCM_SETCURSEL raises no TCN_SELCHANGE, so this does not come back here.
    SendMessage(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.current), 0);
    return;
  }
  if (s.current >= 0) ShowWindow(s.windows[s.current], SW_HIDE);
  // Set before PSN_SETACTIVE goes out, so a page that asks for the current page while handling it
  // gets itself.
  s.current = index;
  SendMessage(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  ShowWindow(s.windows[index], SW_SHOW);
  // The button exists only with PSH_HASHELP and follows the flag of each page as it is shown.
  if (HWND help = GetDlgItem(sheet, IDHELP)) EnableWindow(help, (s.pages[index].dwFlags & PSP_HASHELP) != 0);
  NotifyPage(sheet, s.windows[index], PSN_SETACTIVE);
}

// Asks the page to let go and every page made to apply; false when one refuses, or when a page
// destroyed the sheet (a modeless sheet's state went with its window: nothing of it is used then).
bool Apply(HWND sheet, Sheet& s) {
  // A nonzero answer means the page shown will not let go, for example because its input is
  // invalid; no page has been asked to apply yet.
  if (s.current >= 0 && NotifyPage(sheet, s.windows[s.current], PSN_KILLACTIVE) != 0) return false;
  if (!IsWindow(sheet)) return false;
  // Goes in page order, so when page 2 refuses, pages 0 and 1 have already applied.
  for (size_t i = 0; i < s.windows.size(); ++i) {
    if (!s.windows[i]) continue;
    const LRESULT answer = NotifyPage(sheet, s.windows[i], PSN_APPLY);
    // The answer is held in a local and the window tested first, because s may be gone by now.
    if (!IsWindow(sheet)) return false;
    if (answer != PSNRET_NOERROR) {
      // Brings the refusing page forward, so the user sees where the problem is.
      ShowPage(sheet, s, static_cast<int>(i));
      return false;
    }
  }
  s.applied = true;
  // Stays disabled until a page reports a new change with PSM_CHANGED.
  if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, FALSE);
  return true;
}

// A modeless sheet is not destroyed here and its result is dropped. Setting ended makes
// PSM_GETCURRENTPAGEHWND answer null, the usual sign for the caller's message loop to destroy the
// window.
void End(HWND sheet, Sheet& s, INT_PTR result) {
  if (s.modeless)
    s.ended = true;
  else
    EndDialog(sheet, result);
}

// Cancel, Esc and the close box: the page shown may keep the sheet open.
void Cancel(HWND sheet, Sheet& s) {
  if (s.current >= 0 && NotifyPage(sheet, s.windows[s.current], PSN_QUERYCANCEL) != 0) return;
  // The page may have ended a modeless sheet itself (its state went with its window).
  if (!IsWindow(sheet)) return;
  for (HWND page : s.windows)
    if (page) NotifyPage(sheet, page, PSN_RESET);
  End(sheet, s, s.applied ? 1 : 0);
}

bool MakeTabs(Sheet& s) {
  for (size_t i = 0; i < s.pages.size(); ++i) {
    const PROPSHEETPAGE& p = s.pages[i];
    // A copy, because TCITEM wants a writable buffer; it lives until the synchronous
    // TCM_INSERTITEM returns.
    std::string title = (p.dwFlags & PSP_USETITLE) && p.pszTitle ? p.pszTitle : s.templates[i].caption;
    TCITEM item{TCIF_TEXT, 0, 0, title.data(), 0, -1, 0};
    if (SendMessage(s.tab, TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(&item)) < 0) return false;
  }
  return true;
}

INT_PTR SheetProc(HWND sheet, UINT msg, WPARAM w, LPARAM l) {
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG; they find no Sheet and get default
  // handling.
  Sheet* s = msg == WM_INITDIALOG ? reinterpret_cast<Sheet*>(l) : SheetOf(sheet);
  if (!s) return FALSE;
  switch (msg) {
    case WM_INITDIALOG: {
      // Stored before any page is made, since a page may send PSM_ messages from its own
      // initialisation.
      SetWindowLongPtr(sheet, DWLP_USER, l);
      s->tab = GetDlgItem(sheet, IDC_PROPSHEET_TAB);
      s->windows.assign(s->pages.size(), nullptr);
      // PropertySheet refuses zero pages, so the subtraction cannot wrap. Start page 7 of 3
      // becomes index 2.
      const size_t start = std::min<size_t>(s->start, s->pages.size() - 1);
      if (!MakeTabs(*s) || !MakePage(sheet, *s, start)) {
        SetLastError(ERROR_DLG_NOT_FOUND);
        s->failed = true;
        // A modeless sheet is only marked as failed; PropertySheet destroys it once creation
        // returns.
        if (!s->modeless) EndDialog(sheet, -1);
        return FALSE;
      }
      if (s->callback) s->callback(sheet, PSCB_INITIALIZED, 0);
      // The callback may have destroyed the sheet.
      if (IsWindow(sheet)) ShowPage(sheet, *s, static_cast<int>(start));
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<const NMHDR*>(l);
      if (!n || n->hwndFrom != s->tab) return FALSE;
      if (n->code == TCN_SELCHANGING) {
        const bool keep = s->current >= 0 && NotifyPage(sheet, s->windows[s->current], PSN_KILLACTIVE) != 0;
        // A dialog procedure's return value only says that the message was handled; the answer
        // itself goes into DWLP_MSGRESULT, where TRUE stops the tab change.
        SetWindowLongPtr(sheet, DWLP_MSGRESULT, keep);
        return TRUE;
      }
      // The selection has already moved when TCN_SELCHANGE comes, so the new index is read back
      // from the control.
      if (n->code == TCN_SELCHANGE) ShowPage(sheet, *s, static_cast<int>(SendMessage(s->tab, TCM_GETCURSEL, 0, 0)));
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(w)) {
        case IDOK:
          // After false, s may no longer exist and is not touched.
          if (Apply(sheet, *s)) End(sheet, *s, 1);
          return TRUE;
        case IDCANCEL:
          Cancel(sheet, *s);
          return TRUE;
        case ID_APPLY_NOW:
          Apply(sheet, *s);
          return TRUE;
        case IDHELP:
          if (s->current >= 0) NotifyPage(sheet, s->windows[s->current], PSN_HELP);
          return TRUE;
      }
      return FALSE;
    case PSM_SETCURSEL:
      if (w < s->windows.size() && static_cast<int>(w) != s->current) {
        // Selecting a tab from code raises no TCN_SELCHANGING, so the current page is asked here
        // instead.
        if (s->current >= 0 && NotifyPage(sheet, s->windows[s->current], PSN_KILLACTIVE) != 0) return TRUE;
        ShowPage(sheet, *s, static_cast<int>(w));
      }
      SetWindowLongPtr(sheet, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case PSM_CHANGED:
      if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, TRUE);
      return TRUE;
    case PSM_PRESSBUTTON: {
      const int id = w == PSBTN_OK         ? IDOK
                     : w == PSBTN_CANCEL   ? IDCANCEL
                     : w == PSBTN_APPLYNOW ? ID_APPLY_NOW
                     : w == PSBTN_HELP     ? IDHELP
                                           : 0;
      // Posted, so a page that presses a button from inside a notification finishes its handler
      // before the command runs.
      if (id) PostMessage(sheet, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      return TRUE;
    }
    case PSM_GETTABCONTROL:
      SetWindowLongPtr(sheet, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(s->tab));
      return TRUE;
    case PSM_GETCURRENTPAGEHWND:
      SetWindowLongPtr(sheet, DWLP_MSGRESULT,
                       reinterpret_cast<LONG_PTR>(s->current >= 0 && !s->ended ? s->windows[s->current] : nullptr));
      return TRUE;
    case WM_NCDESTROY:
      // While creation is still under way owned is false and the unique_ptr in PropertySheet frees
      // the state; deleting it here as well would free it twice.
      if (s->modeless && s->owned) delete s;
      SetWindowLongPtr(sheet, DWLP_USER, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

DialogItem Item(const char* cls, DWORD id, DWORD style, const char* text, short x, short y, short cx, short cy) {
  DialogItem it;
  it.cls = cls;
  it.id = id;
  it.style = WS_CHILD | WS_VISIBLE | style;
  it.text = text;
  it.x = x;
  it.y = y;
  it.cx = cx;
  it.cy = cy;
  return it;
}

// The sheet's own template: the tab control sized for the largest page, the buttons below.
DialogTemplate SheetTemplate(const PROPSHEETHEADER& h, const std::vector<DialogTemplate>& pages) {
  // At least as wide as the buttons of the row.
  const int rowButtons = 2 + ((h.dwFlags & PSH_NOAPPLYNOW) ? 0 : 1) + ((h.dwFlags & PSH_HASHELP) ? 1 : 0);
  // OK, Cancel and Apply give 3 * (50 + 4) = 162 units.
  short cx = static_cast<short>(rowButtons * (kButtonWidth + kMargin)), cy = 0;
  for (const DialogTemplate& p : pages) {
    cx = std::max(cx, p.cx);
    cy = std::max(cy, p.cy);
  }
  DialogTemplate t;
  t.extended = true;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK;
  t.exStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
  t.caption = h.pszCaption && !IS_INTRESOURCE(h.pszCaption) ? h.pszCaption : "";
  // Dialog units depend on the font, so the frame takes the first page's font to measure in the
  // same units.
  t.pointSize = pages.front().pointSize ? pages.front().pointSize : 8;
  t.face = pages.front().face.empty() ? "MS Sans Serif" : pages.front().face;
  t.weight = pages.front().weight;
  // For a largest page of 200 by 100 the tab control is 208 by 118, the sheet 216 wide, the
  // buttons start at y 126 and the sheet is 144 high.
  const short tabCx = static_cast<short>(cx + 2 * kMargin), tabCy = static_cast<short>(cy + kTabRow + kMargin);
  t.cx = static_cast<short>(tabCx + 2 * kMargin);
  const short buttonsY = static_cast<short>(kMargin + tabCy + kMargin);
  t.cy = static_cast<short>(buttonsY + kButtonHeight + kMargin);
  // The pages are siblings lying over the tab control; WS_CLIPSIBLINGS keeps it from painting
  // across them.
  t.items.push_back(Item("SysTabControl32", IDC_PROPSHEET_TAB, WS_TABSTOP | WS_CLIPSIBLINGS | WS_GROUP, "", kMargin,
                         kMargin, tabCx, tabCy));
  const bool applyNow = !(h.dwFlags & PSH_NOAPPLYNOW);
  const bool help = (h.dwFlags & PSH_HASHELP) != 0;
  const int buttons = 2 + (applyNow ? 1 : 0) + (help ? 1 : 0);
  // Right-aligns the row; the last kMargin takes back the gap counted after the final button. In a
  // sheet 216 wide, three buttons start at 54, 108 and 162, and the last ends at 212.
  short x = static_cast<short>(t.cx - kMargin - buttons * (kButtonWidth + kMargin) + kMargin);
  t.items.push_back(Item("BUTTON", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, "OK", x, buttonsY, kButtonWidth,
                         kButtonHeight));
  x = static_cast<short>(x + kButtonWidth + kMargin);
  t.items.push_back(
      Item("BUTTON", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, "Cancel", x, buttonsY, kButtonWidth, kButtonHeight));
  if (applyNow) {
    x = static_cast<short>(x + kButtonWidth + kMargin);
    t.items.push_back(Item("BUTTON", ID_APPLY_NOW, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, "&Apply", x, buttonsY,
                           kButtonWidth, kButtonHeight));
  }
  if (help) {
    x = static_cast<short>(x + kButtonWidth + kMargin);
    t.items.push_back(
        Item("BUTTON", IDHELP, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, "&Help", x, buttonsY, kButtonWidth, kButtonHeight));
  }
  return t;
}

}  // namespace

INT_PTR PropertySheet(const PROPSHEETHEADER* h) {
  // Only an array of PROPSHEETPAGE structures is accepted, hence the required PSH_PROPSHEETPAGE
  // flag.
  if (!h || !h->ppsp || h->nPages == 0 || !(h->dwFlags & PSH_PROPSHEETPAGE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto s = std::make_unique<Sheet>();
  s->pages.assign(h->ppsp, h->ppsp + h->nPages);
  s->start = h->nStartPage;
  s->modeless = (h->dwFlags & PSH_MODELESS) != 0;
  s->callback = (h->dwFlags & PSH_USECALLBACK) ? h->pfnCallback : nullptr;
  // Every template is found before any window is made, so a missing one fails without a sheet
  // appearing.
  for (const PROPSHEETPAGE& p : s->pages) {
    DialogTemplate t;
    const bool found = (p.dwFlags & PSP_DLGINDIRECT)
                           ? p.pResource && ParseDialogTemplate(static_cast<const uint8_t*>(p.pResource), SIZE_MAX / 2, t)
                           : p.pszTemplate && FindDialogTemplate(p.hInstance, p.pszTemplate, t);
    if (!found) {
      SetLastError(ERROR_DLG_NOT_FOUND);
      return -1;
    }
    s->templates.push_back(std::move(t));
  }
  const DialogTemplate frame = SheetTemplate(*h, s->templates);
  if (s->modeless) {
    HWND sheet = CreateDialogFromTemplate(h->hInstance, frame, h->hwndParent, SheetProc, reinterpret_cast<LPARAM>(s.get()));
    if (sheet && s->failed) {
      DestroyWindow(sheet);
      sheet = nullptr;
    }
    if (!sheet) return -1;
    // From here the window owns the state: owned is set before the pointer is released, and
    // WM_NCDESTROY deletes it.
    s->owned = true;
    s.release();
    ShowWindow(sheet, SW_SHOW);
    return reinterpret_cast<INT_PTR>(sheet);
  }
  // Returns only when the dialog has ended, so s outlives the window: 1 after OK or an earlier
  // Apply, 0 after a plain Cancel, -1 on failure.
  return DialogBoxFromTemplate(h->hInstance, frame, h->hwndParent, SheetProc, reinterpret_cast<LPARAM>(s.get()));
}
