// The colour dialog: a modal dialog made from a template of its own; the swatches and the
// colour chosen are drawn by the dialog.
#include <algorithm>
#include <cstring>

#include "commdlg_impl.h"
#include "dialog_template.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"

namespace km::platform::ui {
namespace {

// Lets the user pick a colour from fixed swatches, custom swatches or three number boxes, and
// returns it in the caller's CHOOSECOLOR. ChooseColor keeps a CcColorState on its stack and passes
// its address to the dialog, where CcColorProc stores it in DWLP_USER and finds it again for later
// messages. Clicks and typing change that state and invalidate the window, and WM_PAINT then draws
// from it. The caller's record is written after OK, so Cancel leaves it unchanged. Painting, hit
// testing and ColorDialogSwatchRect all take their cells from CcSwatch, so they agree.
constexpr int kCcColumns = 8;
// Both counts must be multiples of kCcColumns, because CcSwatch finds the rows by whole division:
// 48 / 8 = 6 and 16 / 8 = 2. A remainder would put the last cells below their box.
constexpr int kCcBasicCount = 48;
constexpr int kCcCustomCount = 16;

// The basic colours, row by row.
constexpr COLORREF kCcBasicColors[kCcBasicCount] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 64, 64),    RGB(255, 255, 255),
};

// Places in dialog units.
constexpr RECT kCcBasicBox{4, 14, 4 + kCcColumns * 17, 14 + 6 * 13};
// The row factors here and in kCcBasicBox (2 and 6) must follow the counts, or the cells change
// height: 26 units / 2 rows = 13, the same as 78 / 6.
constexpr RECT kCcCustomBox{4, 106, 4 + kCcColumns * 17, 106 + 2 * 13};
constexpr RECT kCcSample{150, 14, 206, 58};

// Owned by ChooseColor and valid while the modal dialog runs; the window holds a bare pointer to
// it.
struct CcColorState {
  CHOOSECOLOR* cc = nullptr;
  COLORREF color = 0;
  COLORREF custom[kCcCustomCount] = {};
  // -1 means that no basic swatch is selected; the custom selection is framed only then.
  int basicSelected = -1;
  // Stays within 0 to 15 and is also the cell that COLOR_ADD fills, even while a basic swatch has
  // the frame.
  int customSelected = 0;
  bool writing = false;  // the boxes are being filled: their changes are not the user's
  RECT basic{}, customs{}, sample{};  // in pixels
};

DialogItem CcItem(const char* cls, DWORD id, DWORD style, const char* text, short x, short y, short cx, short cy) {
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

// The order of the items matters: it is the tab order, and a label's mnemonic moves to the control
// after it, so "&Red:" has to stand directly before the COLOR_RED box.
DialogTemplate CcColorTemplate() {
  DialogTemplate t;
  t.extended = true;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK;
  t.exStyle = WS_EX_DLGMODALFRAME;
  t.caption = "Color";
  t.pointSize = 8;
  t.face = "MS Sans Serif";
  t.cx = 300;
  t.cy = 160;
  const DWORD edit = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  t.items.push_back(CcItem("STATIC", 0xFFFF, SS_LEFTNOWORDWRAP, "&Basic colors:", 4, 4, 140, 8));
  t.items.push_back(CcItem("STATIC", 0xFFFF, SS_LEFTNOWORDWRAP, "&Custom colors:", 4, 96, 140, 8));
  t.items.push_back(CcItem("STATIC", 0xFFFF, SS_LEFTNOWORDWRAP, "Color", 150, 61, 56, 8));
  t.items.push_back(CcItem("STATIC", 0xFFFF, SS_RIGHT, "&Red:", 214, 16, 32, 8));
  t.items.push_back(CcItem("EDIT", COLOR_RED, edit | WS_GROUP, "", 250, 14, 30, 12));
  t.items.push_back(CcItem("STATIC", 0xFFFF, SS_RIGHT, "&Green:", 214, 32, 32, 8));
  t.items.push_back(CcItem("EDIT", COLOR_GREEN, edit, "", 250, 30, 30, 12));
  t.items.push_back(CcItem("STATIC", 0xFFFF, SS_RIGHT, "Bl&ue:", 214, 48, 32, 8));
  t.items.push_back(CcItem("EDIT", COLOR_BLUE, edit, "", 250, 46, 30, 12));
  t.items.push_back(CcItem("BUTTON", COLOR_ADD, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, "&Add to Custom Colors", 150,
                         76, 130, 14));
  t.items.push_back(CcItem("BUTTON", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, "OK", 4, 140, 44, 14));
  t.items.push_back(CcItem("BUTTON", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, "Cancel", 52, 140, 44, 14));
  return t;
}

CcColorState* CcStateOf(HWND dlg) { return reinterpret_cast<CcColorState*>(GetWindowLongPtr(dlg, DWLP_USER)); }

// Cell `index` of a box of swatches in rows of eight.
RECT CcSwatch(const RECT& box, int count, int index) {
  // Example: index 10 is column 10 % 8 = 2 of row 10 / 8 = 1. Whole division drops spare pixels: a
  // box 205 wide gives cells of 25, and the last 5 pixels belong to no cell.
  const int rows = count / kCcColumns;
  const int cellW = (box.right - box.left) / kCcColumns;
  const int cellH = (box.bottom - box.top) / rows;
  const int x = box.left + (index % kCcColumns) * cellW;
  const int y = box.top + (index / kCcColumns) * cellH;
  return RECT{x, y, x + cellW, y + cellH};
}

// The rectangle a colour fills inside its cell.
RECT CcSwatchColorRect(const RECT& cell) { return RECT{cell.left + 3, cell.top + 3, cell.right - 3, cell.bottom - 3}; }

void CcFill(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  // The brush is made for this one fill and must be freed here, or each repaint would leak GDI
  // objects.
  DeleteObject(brush);
}

void CcPaintSwatch(HDC dc, const RECT& cell, COLORREF color, bool selected) {
  RECT inner = CcSwatchColorRect(cell);
  // The margins nest without overlap. For a cell from 0 to 25 the colour fills 3 to 22, the
  // two-pixel sunken edge lies in 1 to 24, and the selection frame takes the outermost pixel.
  RECT edge{inner.left - 2, inner.top - 2, inner.right + 2, inner.bottom + 2};
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  CcFill(dc, inner, color);
  if (selected) {
    RECT frame{cell.left, cell.top, cell.right, cell.bottom};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
}

void CcPaint(HWND dlg, const CcColorState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dlg, &ps);
  for (int i = 0; i < kCcBasicCount; ++i) CcPaintSwatch(dc, CcSwatch(s.basic, kCcBasicCount, i), kCcBasicColors[i], i == s.basicSelected);
  for (int i = 0; i < kCcCustomCount; ++i)
    CcPaintSwatch(dc, CcSwatch(s.customs, kCcCustomCount, i), s.custom[i], i == s.customSelected && s.basicSelected < 0);
  // A copy, because BF_ADJUST shrinks the rectangle to the inside of the edge; the fill then
  // leaves the edge visible, and the stored place does not creep inwards with each paint.
  RECT sample = s.sample;
  DrawEdge(dc, &sample, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  CcFill(dc, sample, s.color);
  EndPaint(dlg, &ps);
}

void CcShowColor(HWND dlg, CcColorState& s) {
  // Setting a box's text sends EN_CHANGE at once. Without this flag the handler would read the
  // boxes while some still hold old numbers, replace the colour with that mixture and drop the
  // basic selection.
  s.writing = true;
  SetDlgItemInt(dlg, COLOR_RED, GetRValue(s.color), FALSE);
  SetDlgItemInt(dlg, COLOR_GREEN, GetGValue(s.color), FALSE);
  SetDlgItemInt(dlg, COLOR_BLUE, GetBValue(s.color), FALSE);
  s.writing = false;
  InvalidateRect(dlg, nullptr, TRUE);
}

// A value typed into a box: 0 to 255 (a larger number counts as 255, no number as 0).
BYTE CcChannel(HWND dlg, int id) {
  BOOL ok = FALSE;
  const UINT v = GetDlgItemInt(dlg, id, &ok, FALSE);
  // 300 gives 255 and an empty box gives 0. The clamp must come before the cast, which would turn
  // 300 into 44.
  return static_cast<BYTE>(ok ? std::min<UINT>(v, 255) : 0);
}

// Leaves *index alone on a miss. PtInRect excludes the right and bottom edges, so a point on the
// border of two cells belongs to one of them.
bool CcHit(const RECT& box, int count, POINT p, int* index) {
  for (int i = 0; i < count; ++i) {
    const RECT cell = CcSwatch(box, count, i);
    if (PtInRect(&cell, p)) {
      *index = i;
      return true;
    }
  }
  return false;
}

RECT CcPixels(HWND dlg, RECT units) {
  MapDialogRect(dlg, &units);
  return units;
}

INT_PTR CcColorProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  // Null until WM_INITDIALOG has stored the pointer, hence the tests in the cases below.
  CcColorState* s = CcStateOf(dlg);
  switch (msg) {
    case WM_INITDIALOG:
      s = reinterpret_cast<CcColorState*>(l);
      SetWindowLongPtr(dlg, DWLP_USER, l);
      // The places are converted once, since dialog units depend on the dialog's font; painting
      // and hit testing then work in client pixels.
      s->basic = CcPixels(dlg, kCcBasicBox);
      s->customs = CcPixels(dlg, kCcCustomBox);
      s->sample = CcPixels(dlg, kCcSample);
      CcShowColor(dlg, *s);
      return TRUE;
    case WM_PAINT:
      if (!s) return FALSE;
      CcPaint(dlg, *s);
      return TRUE;
    case WM_LBUTTONDOWN: {
      if (!s) return FALSE;
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      int index = 0;
      if (CcHit(s->basic, kCcBasicCount, p, &index)) {
        s->basicSelected = index;
        s->color = kCcBasicColors[index];
      } else if (CcHit(s->customs, kCcCustomCount, p, &index)) {
        // The basic selection has to be cleared, as it takes precedence over the custom one when
        // the frame is drawn.
        s->basicSelected = -1;
        s->customSelected = index;
        s->color = s->custom[index];
      } else {
        return FALSE;
      }
      CcShowColor(dlg, *s);
      return TRUE;
    }
    case WM_COMMAND:
      if (!s) return FALSE;
      switch (LOWORD(w)) {
        case COLOR_RED:
        case COLOR_GREEN:
        case COLOR_BLUE:
          if (HIWORD(w) == EN_CHANGE && !s->writing) {
            // Whichever box changed, all three are read again. The boxes are not rewritten, so the
            // user's text and caret stay as they are while typing.
            s->color = RGB(CcChannel(dlg, COLOR_RED), CcChannel(dlg, COLOR_GREEN), CcChannel(dlg, COLOR_BLUE));
            s->basicSelected = -1;
            InvalidateRect(dlg, nullptr, TRUE);
          }
          return TRUE;
        case COLOR_ADD:
          s->custom[s->customSelected] = s->color;
          // Moves on so that repeated adds fill successive cells; after cell 15 it returns to 0
          // and overwrites from the start.
          s->customSelected = (s->customSelected + 1) % kCcCustomCount;
          InvalidateRect(dlg, nullptr, TRUE);
          return TRUE;
        case IDOK:
        case IDCANCEL:
          // The button's id becomes the result of DialogBoxFromTemplate, which ChooseColor
          // compares with IDOK.
          EndDialog(dlg, LOWORD(w));
          return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

BOOL ColorDialogSwatchRect(HWND dialog, int box, int index, RECT* rect) {
  // Comparing the dialog procedure shows that DWLP_USER holds a CcColorState; in another dialog
  // the cast would read unrelated data.
  if (!rect || !IsWindow(dialog) || GetWindowLongPtr(dialog, DWLP_DLGPROC) != reinterpret_cast<LONG_PTR>(&CcColorProc))
    return FALSE;
  const CcColorState* s = CcStateOf(dialog);
  if (!s) return FALSE;
  if (box == COLOR_BOX1 && index >= 0 && index < kCcBasicCount) {
    *rect = CcSwatch(s->basic, kCcBasicCount, index);
    return TRUE;
  }
  if (box == COLOR_CUSTOM1 && index >= 0 && index < kCcCustomCount) {
    *rect = CcSwatch(s->customs, kCcCustomCount, index);
    return TRUE;
  }
  return FALSE;
}

}  // namespace km::platform::ui

BOOL ChooseColor(LPCHOOSECOLOR lpcc) {
  using namespace km::platform::ui;
  // Cleared first, so that after a cancel CommDlgExtendedError gives 0 and the caller can tell it
  // from a failure.
  SetCommDlgError(0);
  if (!lpcc || lpcc->lStructSize != sizeof(CHOOSECOLOR)) {
    SetCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (!lpcc->lpCustColors) {
    SetCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  CcColorState s;
  s.cc = lpcc;
  // The mask drops the top byte, which would otherwise stop the colour from matching an entry of
  // kCcBasicColors.
  s.color = (lpcc->Flags & CC_RGBINIT) ? (lpcc->rgbResult & 0xFFFFFF) : 0;
  // Copies 16 colours whatever the caller holds, so lpCustColors must point to at least that many.
  std::memcpy(s.custom, lpcc->lpCustColors, sizeof s.custom);
  // The first match wins. Without CC_RGBINIT the colour is 0, which selects the black swatch at
  // index 40, the first cell of the last row.
  for (int i = 0; i < kCcBasicCount; ++i)
    if (s.basicSelected < 0 && kCcBasicColors[i] == s.color) s.basicSelected = i;
  const INT_PTR end =
      DialogBoxFromTemplate(nullptr, CcColorTemplate(), lpcc->hwndOwner, CcColorProc, reinterpret_cast<LPARAM>(&s));
  if (end == -1) {
    SetCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  if (end != IDOK) return FALSE;
  lpcc->rgbResult = s.color;
  std::memcpy(lpcc->lpCustColors, s.custom, sizeof s.custom);
  return TRUE;
}
