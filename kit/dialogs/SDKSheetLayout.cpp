// CSheetLayout: the sheet's panels built from their templates, the layout of panels, tab
// control, page and buttons, and the sheet's size.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/help.h"
#include "platform/ui/resources.h"
#include "platform/ui/text.h"

namespace {

// Builds the queued panels as child windows of a property sheet and arranges them around its tab
// control, with the buttons below. Attach comes first, because it measures the margins of the
// untouched sheet that the later steps reuse. CreateItemPanels then enlarges the sheet and makes
// the panels, and FitTabToPage grows the tab control and starts RecalcLayout. That pass places
// top, left, tab, right and bottom in turn, sizes the sheet, and ends with the button row and the
// stretching of top and bottom panels. Panels are found by identifier, ten to a side, not through
// a list of handles.
constexpr char kRightAlignMarker[] = "SDK_RIGHTALIGN";
constexpr DWORD kMarkerStyles = 0x30000;  // group and tab stop
constexpr DWORD kPanelStyleBit = 0x400;
constexpr DWORD kEtchedLine = 0x10;

int32_t Width(const RECT& r) { return r.right - r.left; }
int32_t Height(const RECT& r) { return r.bottom - r.top; }

RECT ClientRectOf(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

// A window's rectangle in the client coordinates of another.
RECT RectIn(HWND hwnd, HWND hwndParent) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  // A RECT is handed over as its two corner points, hence the count of 2; the null source means
  // screen coordinates.
  MapWindowPoints(nullptr, hwndParent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void MoveTo(HWND hwnd, int32_t x, int32_t y) {
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND TabControlOf(HWND hwndSheet) {
  return reinterpret_cast<HWND>(SendMessage(hwndSheet, PSM_GETTABCONTROL, 0, 0));
}

std::string TextOf(HWND hwnd, int iSize) {
  std::string text(static_cast<size_t>(iSize) + 1, '\0');
  // GetWindowText gives the length without the terminator, so the resize cuts the spare zeros that
  // would spoil a comparison.
  text.resize(static_cast<size_t>(std::max(0, GetWindowText(hwnd, text.data(), iSize + 1))));
  return text;
}

// The panel's template: "%s_%d" of the dialog name and the model number, else the name.
std::string PanelTemplateName(SDKDriverBaseC* pDriver, const std::string& name) {
  const std::string model = SDKModelTemplateName(name.c_str(), pDriver ? pDriver->m_nModel : -1);
  const HMODULE module = pDriver ? pDriver->GetModuleHandle() : nullptr;
  // A template made for the model wins; without one the plain name is used, even if no such
  // template exists, and Read reports that.
  return FindResource(module, model.c_str(), RT_DIALOG) ? model : name;
}

// The shown panels of a side, from its first identifier up to the first one missing.
template <class F>
void ForEachShownPanel(HWND hwndSheet, int32_t iFirst, F&& place) {
  // Add numbers a side without gaps, so a missing identifier ends it. A hidden panel is only
  // passed over and takes no space.
  for (int32_t id = iFirst; id < iFirst + SDK_SHEET_ITEMS_PER_SIDE; ++id) {
    HWND panel = GetDlgItem(hwndSheet, id);
    if (!panel) break;
    if (SDKDialogPanelC::IsShown(panel)) place(panel);
  }
}

// A left or right panel: at x, y, its width kept, as high as the tab control's client area.
void PlaceBesideTab(HWND hwndPanel, int32_t x, int32_t y, int32_t iHeight) {
  RECT r{};
  GetWindowRect(hwndPanel, &r);
  SetWindowPos(hwndPanel, nullptr, x, y, Width(r), iHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The children of a window, top of the Z order first.
std::vector<HWND> ChildrenOf(HWND hwnd) {
  // A snapshot, so callers can index neighbours and walk backwards while they move the windows.
  std::vector<HWND> children;
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  return children;
}

}  // namespace

CSheetLayout::~CSheetLayout() {
  // The log handle belongs to this object; the closing line has to be written before the handle
  // goes.
  if (m_hLog != INVALID_HANDLE_VALUE) {
    WriteLog("\t</windowlist>\n");
    CloseHandle(m_hLog);
  }
}

// Must run before the tab control or the buttons are moved, since every margin here is taken from
// where they stand now.
void CSheetLayout::Attach(HWND hwndSheet) {
  m_bAttached = true;
  m_bLaidOut = false;
  m_hwndSheet = hwndSheet;
  HWND tab = TabControlOf(hwndSheet);
  HWND ok = GetDlgItem(hwndSheet, IDOK);
  HWND cancel = GetDlgItem(hwndSheet, IDCANCEL);
  RECT sheet{}, tabScreen{};
  GetWindowRect(hwndSheet, &sheet);
  GetWindowRect(tab, &tabScreen);
  const RECT tabClient = RectIn(tab, hwndSheet);
  m_iTabLeft = tabClient.left;
  m_iTabTop = tabClient.top;
  // Taken between the outer edges of both windows, so it covers the button row and the sheet's
  // lower frame.
  m_iTabBottomMargin = sheet.bottom - tabScreen.bottom;
  RECT okScreen{}, cancelScreen{};
  GetWindowRect(ok, &okScreen);
  GetWindowRect(cancel, &cancelScreen);
  m_iButtonGap = cancelScreen.left - okScreen.right;
  // Kept as a distance from the bottom so that the row follows the sheet's height: a client height
  // of 300 with OK at 270 gives 30, and at a height of 400 PlaceButtons puts the row at 370.
  m_iButtonRowOffset = Height(ClientRectOf(hwndSheet)) - RectIn(ok, hwndSheet).top;
}

// Works in two passes over the items. The first only adds up sizes, so that the sheet and the tab
// control have been resized and moved before the second measures them and creates the windows. The
// templates are not kept in between; each pass reads them again and passes over those that fail.
void CSheetLayout::CreateItemPanels(SDKDriverBaseC* pDriver, const SheetItemList& items) {
  m_pDriver = pDriver;
  m_nItems = items.GetCount();
  if (m_nItems == 0 || !m_hwndSheet) return;
  const HMODULE module = pDriver ? pDriver->GetModuleHandle() : nullptr;

  // The sizes first: the sheet grows by every panel.
  RECT sheet{};
  GetWindowRect(m_hwndSheet, &sheet);
  int32_t width = Width(sheet), height = Height(sheet);
  int32_t lastTop = 0, lastLeft = 0;
  bool anyRead = false, anyTopOrLeft = false;
  for (const SheetItem& item : items.Items()) {
    SheetItemTemplate t;
    if (!t.Read(module, PanelTemplateName(pDriver, item.dialogName), item, pDriver)) continue;
    RECT size{0, 0, t.m_cx, t.m_cy};
    // Template sizes are in dialog units; the sheet's own font decides how many pixels they make.
    MapDialogRect(m_hwndSheet, &size);
    anyRead = true;
    switch (item.lSide & 3) {
      case SheetTop:
        height += size.bottom;
        lastTop = size.bottom;
        anyTopOrLeft = true;
        break;
      case SheetBottom: height += size.bottom; break;
      case SheetLeft:
        width += size.right;
        lastLeft = size.right;
        anyTopOrLeft = true;
        break;
      default: width += size.right; break;
    }
  }
  // With no readable template the sheet keeps its size and place.
  if (!anyRead) return;
  SetWindowPos(m_hwndSheet, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Held inside the work area.
  RECT work{}, now{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(m_hwndSheet, &now);
  int32_t x = now.left, y = now.top;
  // The right and bottom edges are pulled in first and the zero limits come last, so a sheet too
  // big for the screen keeps its top left corner in view. With a work area ending at 1920, a sheet
  // from 1700 to 2100 moves to 1520.
  if (now.right > work.right) x -= now.right - work.right;
  if (now.bottom > work.bottom) y -= now.bottom - work.bottom;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x != now.left || y != now.top)
    SetWindowPos(m_hwndSheet, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  HWND tab = TabControlOf(m_hwndSheet);
  if (anyTopOrLeft && tab) {
    const RECT r = RectIn(tab, m_hwndSheet);
    // A first shift only; RecalcLayout later works out the position afresh from the panels shown.
    MoveTo(tab, r.left + lastLeft, r.top + lastTop);
  }

  // Then the panels and their controls.
  HFONT font = reinterpret_cast<HFONT>(SendMessage(m_hwndSheet, WM_GETFONT, 0, 0));
  const RECT tabInSheet = tab ? RectIn(tab, m_hwndSheet) : RECT{};
  const RECT tabClient = tab ? ClientRectOf(tab) : RECT{};
  const RECT sheetClient = ClientRectOf(m_hwndSheet);
  for (const SheetItem& item : items.Items()) {
    SheetItemTemplate t;
    if (!t.Read(module, PanelTemplateName(pDriver, item.dialogName), item, pDriver)) continue;
    RECT size{0, 0, t.m_cx, t.m_cy};
    MapDialogRect(m_hwndSheet, &size);
    HWND panel = CreateWindowEx(0, "SDKDialogPanel", item.controlText.c_str(),
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | kPanelStyleBit, 0, 0, size.right, size.bottom,
                                m_hwndSheet, reinterpret_cast<HMENU>(static_cast<intptr_t>(item.lItemId)),
                                SDKGetModuleInstance(), nullptr);
    if (!panel) continue;
    // WS_EX_CONTROLPARENT lets the Tab key move into the panel's own controls.
    SetWindowLong(panel, GWL_EXSTYLE, GetWindowLong(panel, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    // The panel stores a bare pointer to this object, which therefore has to stay at its address
    // while the panel may use it.
    SetWindowLongPtr(panel, SDK_PANEL_LAYOUT, reinterpret_cast<LONG_PTR>(this));
    // The panel gets its own copy of the name, because the item's string ends when the queue is
    // cleared.
    char* name = new char[item.dialogName.size() + 1];
    std::memcpy(name, item.dialogName.c_str(), item.dialogName.size() + 1);
    SetWindowLongPtr(panel, SDK_PANEL_NAME, reinterpret_cast<LONG_PTR>(name));

    std::vector<SheetItemControl>& controls = t.m_Controls;
    for (SheetItemControl& c : controls) {
      RECT r{c.x, c.y, c.x + c.cx, c.y + c.cy};
      MapDialogRect(m_hwndSheet, &r);
      // From here on right and bottom hold the width and height, not edges, so a control's right
      // edge is left + right.
      c.rcPixels = RECT{r.left, r.top, Width(r), Height(r)};
    }
    // Controls after the marker, up to the template's last one, sit against the tab control's
    // right edge, each keeping its gap to its left neighbour.
    size_t marker = controls.size(), last = controls.size();
    // The first marker counts, and last ends on the final control that came from the template,
    // which keeps the added group box and line out of the shift. Without a marker, marker stays at
    // controls.size() and no later test matches it.
    for (size_t i = 0; i < controls.size(); ++i) {
      if (controls[i].kind != SheetItemControl::Template) continue;
      last = i;
      if (marker == controls.size() && lstrcmpi(controls[i].text.c_str(), kRightAlignMarker) == 0) marker = i;
    }
    if (marker < last) {
      int32_t right = tabInSheet.right;
      // Runs backwards so that each gap is read before the left neighbour moves. With the edge at
      // 400, a control at 100 of width 50 and one at 160 of width 40, the gap is 10: the second
      // goes to 360, the first to 350 - 50 = 300.
      for (size_t i = last; i > marker; --i) {
        RECT& r = controls[i].rcPixels;
        const int32_t gap = i - 1 > marker ? r.left - (controls[i - 1].rcPixels.left + controls[i - 1].rcPixels.right) : 0;
        r.left = right - r.right;
        right = r.left - gap;
      }
    }
    for (size_t i = 0; i < controls.size(); ++i) {
      SheetItemControl& c = controls[i];
      RECT& r = c.rcPixels;
      DWORD style = c.dwStyle;
      if (c.kind == SheetItemControl::Line) r.right = Width(sheetClient);
      if (c.kind == SheetItemControl::GroupBox) {
        r.right = size.right - 8;
        r.bottom = Height(tabClient);
      }
      if (i == marker) style &= ~kMarkerStyles;
      LPCSTR className = c.className.c_str();
      // A class given by number, such as "#200", has to be passed as an atom; as a string it would
      // be looked up by name.
      if (c.className.size() > 1 && c.className[0] == '#')
        className = MAKEINTATOM(std::stoul(c.className.substr(1)));
      // A numbered title names a resource and is no caption, so the control is created with empty
      // text. A lone "#" stays as it is.
      const char* text = c.text.size() > 1 && c.text[0] == '#' ? "" : c.text.c_str();
      HWND child = CreateWindowEx(0, className, text, style, r.left, r.top, r.right, r.bottom, panel,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(c.lId)), SDKGetModuleInstance(), nullptr);
      if (!child) continue;
      if (c.bExtended && c.dwHelpId) SetWindowContextHelpId(child, c.dwHelpId);
      // Hidden but not left out: StretchPanels finds the marker again by its window text.
      if (i == marker) ShowWindow(child, SW_HIDE);
      SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
  }
}

void CSheetLayout::FitTabToPage(HWND hwndPage) {
  HWND tab = m_hwndSheet ? TabControlOf(m_hwndSheet) : nullptr;
  if (tab && hwndPage) {
    const RECT tabClient = ClientRectOf(tab), pageClient = ClientRectOf(hwndPage);
    // The tab control only ever grows. The shortfall is measured between client areas and added to
    // the outer size, so the border is kept: client widths of 300 and 280 add 20 to the window's
    // width.
    const int32_t growX = std::max(0, Width(pageClient) - Width(tabClient));
    const int32_t growY = std::max(0, Height(pageClient) - Height(tabClient));
    if (growX || growY) {
      RECT r{};
      GetWindowRect(tab, &r);
      SetWindowPos(tab, nullptr, 0, 0, Width(r) + growX, Height(r) + growY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  m_bLaidOut = true;
  RecalcLayout();
}

void CSheetLayout::FitExtraButtons() {
  if (!m_hwndSheet) return;
  HWND previous = nullptr;
  // The order matters: the second button is placed against the right edge of the first, which by
  // then has its final width.
  for (int32_t id : {SDK_SHEET_DEFAULT, SDK_SHEET_COPY}) {
    HWND button = GetDlgItem(m_hwndSheet, id);
    if (!button) continue;
    if (previous) {
      const RECT p = RectIn(previous, m_hwndSheet);
      MoveTo(button, p.right + m_iButtonGap, p.top);
    }
    char text[129] = "";
    GetWindowText(button, text, sizeof(text));
    HDC dc = GetDC(button);
    SIZE extent{};
    GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &extent);
    ReleaseDC(button, dc);
    const RECT client = ClientRectOf(button);
    // A button is widened to its text but never narrowed.
    if (extent.cx > Width(client)) {
      RECT w{};
      GetWindowRect(button, &w);
      SetWindowPos(button, nullptr, 0, 0, extent.cx, Height(w), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    previous = button;
  }
}

void CSheetLayout::SetButtonOrder(const int32_t* pOrder) {
  std::fill(std::begin(m_alButtonOrder), std::end(m_alButtonOrder), 0);
  if (!pOrder) return;
  // Stops at the first zero or one short of the array's end, so the list always keeps a closing
  // zero for PlaceButtons to stop at. A null order leaves it empty.
  for (size_t i = 0; i + 1 < std::size(m_alButtonOrder) && pOrder[i]; ++i) m_alButtonOrder[i] = pOrder[i];
}

// x and y run through the whole method as the next free position. With tab margins of 6, a top
// panel 40 high, a left panel 100 wide and a tab client area of 300 by 200, y goes 41, 47 and x
// goes 101, 107, so the tab lands at 107, 47. Right panels then start at x = 413 and bottom panels
// at y = 247.
void CSheetLayout::RecalcLayout() {
  SDKPrintGeneral("RecalcLayout\n");
  if (!m_hwndSheet || !IsWindow(m_hwndSheet)) return;
  HWND tab = TabControlOf(m_hwndSheet);
  if (!tab) return;
  // Read once for the side panels and the content height; the tab control is moved below but not
  // resized.
  const int32_t tabHeight = Height(ClientRectOf(tab));
  int32_t x = 0, y = 0;
  ForEachShownPanel(m_hwndSheet, 11, [&](HWND panel) {
    MoveTo(panel, 0, y);
    y += Height(ClientRectOf(panel)) + 1;
  });
  y += m_iTabTop;
  ForEachShownPanel(m_hwndSheet, 21, [&](HWND panel) {
    PlaceBesideTab(panel, x, y, tabHeight);
    x += Width(ClientRectOf(panel)) + 1;
  });
  x += m_iTabLeft;
  {
    const RECT before = RectIn(tab, m_hwndSheet);
    HWND page = reinterpret_cast<HWND>(SendMessage(m_hwndSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    const RECT pageRect = page ? RectIn(page, m_hwndSheet) : RECT{};
    MoveTo(tab, x, y);
    // The page is a child of the sheet, not of the tab control, so it does not move along. Its
    // offset comes from rectangles taken before the tab control moved.
    const int32_t offsetX = pageRect.left - before.left, offsetY = pageRect.top - before.top;
    if (page && offsetX != 0) MoveTo(page, x + offsetX, y + offsetY);
  }
  x += Width(ClientRectOf(tab)) + m_iTabLeft;
  ForEachShownPanel(m_hwndSheet, 31, [&](HWND panel) {
    PlaceBesideTab(panel, x, y, tabHeight);
    x += m_iTabLeft + Width(ClientRectOf(panel)) + 1;
  });
  const int32_t contentWidth = x;
  y += tabHeight;
  x = 0;
  ForEachShownPanel(m_hwndSheet, 41, [&](HWND panel) {
    MoveTo(panel, 0, y);
    y += Height(ClientRectOf(panel)) + 1;
  });
  const int32_t contentHeight = y;
  const int32_t width = contentWidth + m_iTabLeft + GetSystemMetrics(SM_CXDLGFRAME);
  const int32_t height =
      contentHeight + m_iTabBottomMargin + GetSystemMetrics(SM_CYSIZE) + GetSystemMetrics(SM_CYDLGFRAME);
  // The sheet gets its final size before the next two calls, because both read its client area.
  SetWindowPos(m_hwndSheet, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceButtons();
  StretchPanels(width, height);
}

// Buttons listed before the separator run rightwards from the tab control's left edge, those after
// it end at its right edge. Without a separator all go to the left. A button the sheet lacks takes
// no space.
void CSheetLayout::PlaceButtons() {
  if (!m_bAttached || !m_hwndSheet) return;
  HWND tab = TabControlOf(m_hwndSheet);
  if (!tab) return;
  const RECT tabRect = RectIn(tab, m_hwndSheet);
  const int32_t row = Height(ClientRectOf(m_hwndSheet)) - m_iButtonRowOffset;
  std::vector<int32_t> left, right;
  bool afterSeparator = false;
  for (int32_t id : m_alButtonOrder) {
    if (id == 0) break;
    if (id == SDK_SHEET_SEPARATOR) {
      afterSeparator = true;
      continue;
    }
    (afterSeparator ? right : left).push_back(id);
  }
  int32_t x = tabRect.left;
  for (int32_t id : left) {
    HWND button = GetDlgItem(m_hwndSheet, id);
    if (!button) continue;
    MoveTo(button, x, row);
    x += Width(RectIn(button, m_hwndSheet)) + m_iButtonGap;
  }
  x = tabRect.right;
  // Placed from the last one back, so the last listed touches the edge. With the edge at 400,
  // widths of 75 and a gap of 6, the last goes to 325 and the one before it to 244.
  for (auto it = right.rbegin(); it != right.rend(); ++it) {
    HWND button = GetDlgItem(m_hwndSheet, *it);
    if (!button) continue;
    const int32_t w = Width(RectIn(button, m_hwndSheet));
    MoveTo(button, x - w, row);
    x -= w + m_iButtonGap;
  }
  // The tab order follows the list.
  HWND previous = nullptr;
  for (int32_t id : m_alButtonOrder) {
    if (id == 0) break;
    HWND button = GetDlgItem(m_hwndSheet, id);
    if (!button) continue;
    // The one kind of call here without SWP_NOZORDER: each button is put directly behind the
    // previous one, and the Tab key follows the Z order.
    if (previous) SetWindowPos(button, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = button;
  }
}

// Neither argument is used; the width comes from the sheet's client area. Hidden panels are
// stretched too, unlike in RecalcLayout, which places only the shown ones.
void CSheetLayout::StretchPanels(int32_t, int32_t) {
  if (!m_hwndSheet) return;
  const int32_t clientWidth = Width(ClientRectOf(m_hwndSheet));
  for (int32_t start : {11, 41}) {
    for (int32_t id = start; id < start + SDK_SHEET_ITEMS_PER_SIDE; ++id) {
      HWND panel = GetDlgItem(m_hwndSheet, id);
      if (!panel) break;
      RECT r{};
      GetWindowRect(panel, &r);
      SetWindowPos(panel, nullptr, 0, 0, clientWidth, Height(r), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      std::vector<HWND> children = ChildrenOf(panel);
      if (children.empty()) continue;
      size_t last = children.size() - 1;
      // The dividing line spans the full width and must not be shifted as a control, so last steps
      // back over it. A panel holding nothing else is done.
      if (static_cast<DWORD>(GetWindowLong(children[last], GWL_STYLE)) & kEtchedLine) {
        RECT line{};
        GetWindowRect(children[last], &line);
        SetWindowPos(children[last], nullptr, 0, 0, clientWidth, Height(line), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (last == 0) continue;
        --last;
      }
      size_t marker = children.size();
      for (size_t i = 0; i < children.size(); ++i)
        if (TextOf(children[i], 64) == kRightAlignMarker) marker = i;
      // Either there is no marker, leaving the index at children.size(), or nothing follows it.
      if (marker >= last) continue;
      // From the last one back to the one after the marker, each keeping its gap.
      int32_t right = Width(ClientRectOf(panel)) - m_iTabLeft - 3;
      // Gaps are measured from the present positions before the neighbour moves, so running this
      // again keeps the spacing. In a panel 500 wide with a tab margin of 6, right starts at 491
      // and a last control 80 wide goes to 411.
      for (size_t i = last; i > marker; --i) {
        const RECT c = RectIn(children[i], panel);
        const int32_t gap = i - 1 > marker ? c.left - RectIn(children[i - 1], panel).right : 0;
        MoveTo(children[i], right - Width(c), c.top);
        right = right - Width(c) - gap;
      }
    }
  }
  LogWindows();
}
