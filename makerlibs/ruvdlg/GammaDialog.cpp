// The gamma dialog: a modal dialog of the window system, made from a template built here with
// the caller's font. On the left a radio button per curve; in the middle the curve view, a black
// box with a quarter grid and the diagonal, in which the shown curve is drawn in its colour and,
// while it is edited freely, drawn with the mouse; below it an input and an output level that
// set one level. On the right the mode (a free curve or the gamma factor), the factor with its
// limits and a reset of the shown curve; below the curves the switch of the custom curves; OK,
// Cancel and (when the caller has help) Help.
//
// The dialog works on copies: the block is written only on OK.
#include "GammaDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DialogTemplate.h"
#include "platform/messages.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace km::ruvdlg {

namespace {

constexpr COLORREF kViewBackground = RGB(0, 0, 0);
constexpr COLORREF kViewGrid = RGB(64, 64, 64);
constexpr COLORREF kViewDiagonal = RGB(96, 96, 96);
// Replaces the curve's own colour while the custom curves are switched off.
constexpr COLORREF kViewCurveOff = RGB(128, 128, 128);

// The dialog's own copy of one curve. Table and factor are both kept whatever the mode, so
// switching the mode back and forth loses neither.
struct GammaCurve {
  std::string name;
  std::vector<int32_t> table;  // empty for a curve without a table
  float fFactor = 1.0F;
  int32_t lMode = 0;  // 1 edited freely, 0 following the factor
  COLORREF color = RGB(255, 255, 255);

  // The mode alone does not decide: a curve whose mode is 1 but which has no table is still drawn
  // and edited by its factor. Code that indexes the table relies on this check.
  bool IsFree() const { return lMode != 0 && !table.empty(); }
};

// Shared by the dialog procedure and the curve view, which both reach it through the dialog
// window. It lives on the stack of ShowGammaDialogA and borrows the caller's block through pInfo,
// so neither may go away while the dialog is open.
struct GammaDialogState {
  const GammaDialogInfo* pInfo = nullptr;
  std::vector<GammaCurve> curves;
  bool bOn = false;
  size_t current = 0;
  // Setting an edit's text sends EN_CHANGE at once; OnCommand ignores the factor's notices while
  // this is set.
  bool bUpdating = false;  // the dialog writes its own controls
  // Set once a press has put a point on the curve; lLastIndex and lLastLevel mean something only
  // then.
  bool bDragging = false;
  int32_t lLastIndex = 0;
  int32_t lLastLevel = 0;

  // The index is in range because UsableBlock demands at least one curve and OnCommand sets it
  // only from the ids of existing curves.
  GammaCurve& Current() { return curves[current]; }
};

// Null until WM_INITDIALOG has stored the pointer. The view passes its parent here, so it can be
// asked to paint before there is a state.
GammaDialogState* StateOf(HWND hDialog) {
  return hDialog ? reinterpret_cast<GammaDialogState*>(GetWindowLongPtr(hDialog, DWLP_USER)) : nullptr;
}

bool Finite(float f) { return std::isfinite(f); }

// Everything the later arithmetic divides by is settled here: a table of at least 2 entries keeps
// lTableSize - 1 above 0, a top level of at least 1 serves as divisor when painting, and a lower
// factor limit above 0 keeps 1 / factor finite. The arrays must exist, while single names and
// tables in them may be null.
bool UsableBlock(const GammaDialogInfo* p) {
  if (!p || (p->dwSize != kGammaDialogInfoSize && p->dwSize != kGammaDialogInfoSizeNoDocument)) return false;
  if (!p->pHeader || p->pHeader->dwSize != kColorDialogRecordSize) return false;
  if (p->lCurveCount < 1 || p->lCurveCount > kGammaDialogMaxCurves) return false;
  if (!p->lplpCurveName || !p->lplpGamma || !p->lpfGammaParameter || !p->lpnGammaMode || !p->lpGammaColor) return false;
  if (p->lTableSize < 2 || p->lTableSize > kGammaDialogMaxTableSize) return false;
  if (p->lMaxLevel < 1 || p->lMaxLevel > 0xFFFF) return false;
  return Finite(p->fMinFactor) && Finite(p->fMaxFactor) && p->fMinFactor > 0.0F && p->fMinFactor <= p->fMaxFactor;
}

float HeldFactor(const GammaDialogInfo& info, float f) {
  // A factor that is not a number would pass through the clamp, so it becomes 1 first; with limits
  // of 1.5 and 3.0 the result is then 1.5.
  if (!Finite(f)) f = 1.0F;
  return std::clamp(f, info.fMinFactor, info.fMaxFactor);
}

// The level of input i on the curve of the factor: (max + 1) x (i / size)^(1 / f), truncated.
int32_t FactorLevel(const GammaDialogInfo& info, float fFactor, int32_t i) {
  // With 256 entries, a top level of 255 and factor 2, input 64 gives 256 x 0.25^0.5 = 128. With
  // factor 1, input 255 gives 255, as i never reaches the table size.
  const double level = (info.lMaxLevel + 1.0) * std::pow(static_cast<double>(i) / info.lTableSize, 1.0 / fFactor);
  return std::clamp(static_cast<int32_t>(level), 0, info.lMaxLevel);
}

// Table levels are clamped only as they are read. A level outside the range is drawn at the edge,
// yet stays in the table and goes back to the caller unless it is edited.
int32_t LevelAt(const GammaDialogInfo& info, const GammaCurve& curve, int32_t i) {
  return curve.IsFree() ? std::clamp(curve.table[static_cast<size_t>(i)], 0, info.lMaxLevel)
                        : FactorLevel(info, curve.fFactor, i);
}

// The text is coarser than the value: 1.84 is shown as 1.8 while the curve keeps 1.84.
std::string FactorText(float f) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(f));
  return text;
}

// The factor an edit holds ('.' or ',' before the tenths); false when it holds none.
bool ReadFactor(HWND hEdit, float& fFactor) {
  char text[32] = "";
  GetWindowText(hEdit, text, sizeof text);
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // Refuses empty text, zero, negative and non-finite values and leaves fFactor untouched. Typing
  // 0.5 therefore passes through a refused 0 before a usable number stands there.
  if (end == text || !std::isfinite(value) || value <= 0.0) return false;
  fFactor = static_cast<float>(value);
  return true;
}

// ---- The curve view ----

void PaintView(HWND hView) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hView, &ps);
  // Without a device context nothing has been created yet, so there is nothing to release.
  if (!dc) return;
  RECT rc;
  GetClientRect(hView, &rc);
  const int w = rc.right, h = rc.bottom;
  HBRUSH background = CreateSolidBrush(kViewBackground);
  FillRect(dc, &rc, background);
  DeleteObject(background);

  HPEN grid = CreatePen(PS_SOLID, 1, kViewGrid);
  // The pen that was in the context before is kept, because a pen must not be deleted while it is
  // selected.
  HGDIOBJ oldPen = SelectObject(dc, grid);
  // Three lines each way: a view 200 wide gets them at 50, 100 and 150.
  for (int q = 1; q < 4; ++q) {
    MoveToEx(dc, q * w / 4, 0, nullptr);
    LineTo(dc, q * w / 4, h);
    MoveToEx(dc, 0, q * h / 4, nullptr);
    LineTo(dc, w, q * h / 4);
  }
  HPEN diagonal = CreatePen(PS_SOLID, 1, kViewDiagonal);
  SelectObject(dc, diagonal);
  MoveToEx(dc, 0, h - 1, nullptr);
  LineTo(dc, w - 1, 0);

  GammaDialogState* state = StateOf(GetParent(hView));
  HPEN curvePen = nullptr;
  // Without a state the view shows just the grid and the diagonal.
  if (state && w > 1 && h > 1) {
    const GammaDialogInfo& info = *state->pInfo;
    const GammaCurve& curve = state->Current();
    curvePen = CreatePen(PS_SOLID, 2, state->bOn ? curve.color : kViewCurveOff);
    SelectObject(dc, curvePen);
    std::vector<POINT> points(static_cast<size_t>(info.lTableSize));
    for (int32_t i = 0; i < info.lTableSize; ++i) {
      // Spreads the inputs over the full width and turns the levels upside down, as y grows
      // downwards. In a view of 201 by 101 with 256 entries and top level 255, input 255 lands at
      // x 200, level 255 at y 0 and level 0 at y 100.
      points[static_cast<size_t>(i)] = {i * (w - 1) / (info.lTableSize - 1),
                                        (h - 1) - LevelAt(info, curve, i) * (h - 1) / info.lMaxLevel};
    }
    Polyline(dc, points.data(), static_cast<int>(points.size()));
  }
  // Puts the first pen back, which frees the three made here for deletion.
  SelectObject(dc, oldPen);
  DeleteObject(grid);
  DeleteObject(diagonal);
  if (curvePen) DeleteObject(curvePen);
  EndPaint(hView, &ps);
}

// Shows an input and the level the current curve gives it. The flag is false on return, so a
// caller that is still writing controls of its own must not call this in between.
void ShowLevel(HWND hDialog, GammaDialogState& state, int32_t lIndex) {
  state.bUpdating = true;
  SetDlgItemInt(hDialog, kGammaDialogInput, static_cast<UINT>(lIndex), FALSE);
  SetDlgItemInt(hDialog, kGammaDialogOutput,
                static_cast<UINT>(LevelAt(*state.pInfo, state.Current(), lIndex)), FALSE);
  state.bUpdating = false;
}

// A press or a drag in the view: the level under the pointer for the column under it, and while
// dragging every column between the last point and this one along a straight line.
void DrawWithMouse(HWND hView, GammaDialogState& state, int x, int y) {
  GammaCurve& curve = state.Current();
  // Returning here leaves bDragging false, so a press on a curve that follows its factor does not
  // start a drag.
  if (!state.bOn || !curve.IsFree()) return;
  const GammaDialogInfo& info = *state.pInfo;
  RECT rc;
  GetClientRect(hView, &rc);
  // The widths less one are divisors below.
  if (rc.right < 2 || rc.bottom < 2) return;
  // Half the divisor is added to round to the nearest column: in a view 201 wide with 256 entries,
  // x 100 gives (25500 + 100) / 200 = 128. Positions outside the view, which a captured mouse
  // reports, end at the first or last column.
  const int32_t index = std::clamp((x * (info.lTableSize - 1) + (rc.right - 1) / 2) / (rc.right - 1), 0,
                                   info.lTableSize - 1);
  // Rounded in the same way, with y turned over so that the top row is the highest level.
  const int32_t level = std::clamp(((rc.bottom - 1 - y) * info.lMaxLevel + (rc.bottom - 1) / 2) / (rc.bottom - 1), 0,
                                   info.lMaxLevel);
  // A first point has nothing to be joined to, and two points in one column would make to - from
  // zero below.
  if (!state.bDragging || state.lLastIndex == index) {
    curve.table[static_cast<size_t>(index)] = level;
  } else {
    // Sorts the two ends by column so that one loop serves both directions. From column 10 at
    // level 100 to column 14 at 120, the levels are 100, 105, 110, 115 and 120, and a drag from 14
    // back to 10 gives the same.
    const int32_t from = std::min(state.lLastIndex, index), to = std::max(state.lLastIndex, index);
    const int32_t fromLevel = from == index ? level : state.lLastLevel;
    const int32_t toLevel = from == index ? state.lLastLevel : level;
    for (int32_t i = from; i <= to; ++i)
      curve.table[static_cast<size_t>(i)] = fromLevel + (toLevel - fromLevel) * (i - from) / (to - from);
  }
  // From here on the next move is joined to this point.
  state.bDragging = true;
  state.lLastIndex = index;
  state.lLastLevel = level;
  ShowLevel(GetParent(hView), state, index);
  InvalidateRect(hView, nullptr, FALSE);
}

LRESULT CurveViewProc(HWND hView, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  GammaDialogState* state = StateOf(GetParent(hView));
  // The coordinates are signed: with the mouse captured, a pointer left of the view gives a
  // negative x, which read as unsigned would jump to the right edge.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  switch (uMsg) {
    case WM_ERASEBKGND:
      // Claims the erasing as done, because PaintView fills the whole area itself; erasing first
      // would flicker.
      return 1;
    case WM_PAINT:
      PaintView(hView);
      return 0;
    case WM_LBUTTONDOWN:
      if (state) {
        // The capture keeps the moves and the release coming when the pointer leaves the view.
        SetCapture(hView);
        // Cleared before the point is drawn, so a new press is not joined to the end of the last
        // drag.
        state->bDragging = false;
        DrawWithMouse(hView, *state, x, y);
      }
      return 0;
    case WM_MOUSEMOVE:
      // The button is checked too, so that a release the view did not get does not leave the
      // pointer drawing.
      if (state && state->bDragging && (wParam & MK_LBUTTON)) DrawWithMouse(hView, *state, x, y);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hView) ReleaseCapture();
      if (state) state->bDragging = false;
      return 0;
    default:
      return DefWindowProc(hView, uMsg, wParam, lParam);
  }
}

// ---- The dialog ----

std::vector<uint8_t> BuildTemplate(const GammaDialogState& state, const char* pszFace, int32_t lPointSize) {
  const ColorDialogCaller& caller = *state.pInfo->pHeader;
  const auto n = static_cast<short>(state.curves.size());
  // The curve rows are 12 units apart, and the rest moves down only when they need the room. With
  // 4 curves the group ends at 69 and the switch stays at 132, the buttons at 149; with 10 curves
  // the group ends at 141 and they move to 147 and 164.
  const short groupBottom = static_cast<short>(21 + 12 * n);
  const short switchY = std::max<short>(132, static_cast<short>(groupBottom + 6));
  const short buttonsY = static_cast<short>(switchY + 17);
  char limits[64];
  std::snprintf(limits, sizeof limits, "(%.1f - %.1f)", static_cast<double>(state.pInfo->fMinFactor),
                static_cast<double>(state.pInfo->fMaxFactor));
  constexpr DWORD kNumber = ES_LEFT | ES_NUMBER | WS_BORDER | WS_TABSTOP;

  std::vector<DialogItem> items = {
      {kButtonClass, kStaticNoId, BS_GROUPBOX, CallerText(caller, "Curve"), 7, 7, 82, static_cast<short>(groupBottom - 7)},
  };
  // The ids run on from kGammaDialogCurveFirst in the order of the curves; OnCommand and ShowCurve
  // turn id into index by that. Only the first button opens a group, so checking one clears the
  // others.
  for (short i = 0; i < n; ++i) {
    const std::string& name = state.curves[static_cast<size_t>(i)].name;
    items.push_back({kButtonClass, kGammaDialogCurveFirst + i,
                     static_cast<DWORD>(BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0)), name, 13,
                     static_cast<short>(19 + 12 * i), 74, 10});
  }
  // The order is the tab order again, with each label directly before its edit. The mode buttons
  // open a group of their own, which keeps them apart from the curve buttons.
  const std::vector<DialogItem> rest = {
      {0, kGammaDialogView, WS_BORDER, "", 96, 7, 110, 100, kGammaCurveViewClass},
      {kStaticClass, kStaticNoId, SS_LEFT, CallerText(caller, "&Input :"), 96, 114, 26, 8},
      {kEditClass, kGammaDialogInput, kNumber | WS_GROUP, "", 122, 112, 24, 12},
      {kStaticClass, kStaticNoId, SS_LEFT, CallerText(caller, "&Output :"), 150, 114, 28, 8},
      {kEditClass, kGammaDialogOutput, kNumber, "", 180, 112, 26, 12},
      {kButtonClass, kGammaDialogSetLevel, BS_PUSHBUTTON | WS_TABSTOP, CallerText(caller, "&Set"), 212, 111, 62, 14},
      {kButtonClass, kStaticNoId, BS_GROUPBOX, CallerText(caller, "Mode"), 212, 7, 62, 40},
      {kButtonClass, kGammaDialogModeCurve, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, CallerText(caller, "&Free curve"),
       217, 19, 55, 10},
      {kButtonClass, kGammaDialogModeFactor, BS_AUTORADIOBUTTON, CallerText(caller, "&Gamma"), 217, 31, 55, 10},
      {kStaticClass, kStaticNoId, SS_LEFT, CallerText(caller, "&Factor :"), 212, 54, 62, 8},
      {kEditClass, kGammaDialogFactor, ES_LEFT | WS_BORDER | WS_TABSTOP | WS_GROUP, "", 212, 64, 30, 12},
      {kStaticClass, kGammaDialogFactorLimits, SS_LEFT, limits, 212, 78, 62, 8},
      {kButtonClass, kGammaDialogReset, BS_PUSHBUTTON | WS_TABSTOP, CallerText(caller, "&Reset"), 212, 92, 62, 14},
      {kButtonClass, kGammaDialogOn, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, CallerText(caller, "&Custom gamma"), 7,
       switchY, 120, 10},
      {kButtonClass, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, CallerText(caller, "OK"), 96, buttonsY, 53, 14},
      {kButtonClass, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, CallerText(caller, "Cancel"), 154, buttonsY, 53, 14},
  };
  items.insert(items.end(), rest.begin(), rest.end());
  if (caller.pfnHelp)
    items.push_back({kButtonClass, IDHELP, BS_PUSHBUTTON | WS_TABSTOP, CallerText(caller, "&Help"), 212, buttonsY, 62, 14});
  const std::string title = caller.pszTitle ? caller.pszTitle : CallerText(caller, "Gamma Settings");
  return BuildDialogTemplate(title, pszFace, lPointSize, 281, static_cast<short>(buttonsY + 21), items);
}

// Enables what applies to the shown curve while the custom curves are on.
void EnableControls(HWND hDialog, GammaDialogState& state) {
  // Factor and level controls exclude each other: the first are live while the curve follows its
  // factor, the second while it is free. The free mode is offered only to a curve with a table.
  // The switch itself is not disabled here, or the custom curves could not be turned on again.
  const bool on = state.bOn;
  const GammaCurve& curve = state.Current();
  const bool free = curve.IsFree();
  for (size_t i = 0; i < state.curves.size(); ++i)
    EnableWindow(GetDlgItem(hDialog, kGammaDialogCurveFirst + static_cast<int>(i)), on);
  EnableWindow(GetDlgItem(hDialog, kGammaDialogView), on);
  EnableWindow(GetDlgItem(hDialog, kGammaDialogModeCurve), on && !curve.table.empty());
  EnableWindow(GetDlgItem(hDialog, kGammaDialogModeFactor), on);
  for (int id : {kGammaDialogFactor, kGammaDialogFactorLimits}) EnableWindow(GetDlgItem(hDialog, id), on && !free);
  for (int id : {kGammaDialogInput, kGammaDialogOutput, kGammaDialogSetLevel})
    EnableWindow(GetDlgItem(hDialog, id), on && free);
  EnableWindow(GetDlgItem(hDialog, kGammaDialogReset), on);
}

// Brings all controls and the view into line with the current curve; called at the start and after
// a change of curve or mode or a reset.
void ShowCurve(HWND hDialog, GammaDialogState& state) {
  GammaCurve& curve = state.Current();
  // Guards the factor edit above all: its EN_CHANGE would read the rounded text back, and merely
  // showing a curve of 1.84 would turn it into 1.8.
  state.bUpdating = true;
  const int first = kGammaDialogCurveFirst;
  CheckRadioButton(hDialog, first, first + static_cast<int>(state.curves.size()) - 1,
                   first + static_cast<int>(state.current));
  CheckRadioButton(hDialog, kGammaDialogModeCurve, kGammaDialogModeFactor,
                   curve.IsFree() ? kGammaDialogModeCurve : kGammaDialogModeFactor);
  SetDlgItemText(hDialog, kGammaDialogFactor, FactorText(curve.fFactor).c_str());
  CheckDlgButton(hDialog, kGammaDialogOn, state.bOn ? BST_CHECKED : BST_UNCHECKED);
  state.bUpdating = false;
  // Starts at the middle input, 128 for a table of 256. ShowLevel handles the flag itself, so it
  // is called after the flag is cleared.
  ShowLevel(hDialog, state, state.pInfo->lTableSize / 2);
  EnableControls(hDialog, state);
  InvalidateRect(GetDlgItem(hDialog, kGammaDialogView), nullptr, FALSE);
}

void SetOneLevel(HWND hDialog, GammaDialogState& state) {
  GammaCurve& curve = state.Current();
  if (!curve.IsFree()) return;
  const GammaDialogInfo& info = *state.pInfo;
  // An edit without a number reads as 0, and a number past the end is held: 300 in a table of 256
  // sets entry 255.
  const auto index = std::clamp(static_cast<int32_t>(GetDlgItemInt(hDialog, kGammaDialogInput, nullptr, FALSE)), 0,
                                info.lTableSize - 1);
  const auto level = std::clamp(static_cast<int32_t>(GetDlgItemInt(hDialog, kGammaDialogOutput, nullptr, FALSE)), 0,
                                info.lMaxLevel);
  curve.table[static_cast<size_t>(index)] = level;
  // Writes the held numbers back, so the edits show what was really set.
  ShowLevel(hDialog, state, index);
  InvalidateRect(GetDlgItem(hDialog, kGammaDialogView), nullptr, FALSE);
}

// The straight curve: the identity table, or the factor 1.
void ResetCurve(HWND hDialog, GammaDialogState& state) {
  GammaCurve& curve = state.Current();
  const GammaDialogInfo& info = *state.pInfo;
  // Resets only what the present mode uses; a free curve keeps its factor, and a curve that
  // follows its factor keeps its table.
  if (curve.IsFree()) {
    // The ends are exact: with 256 entries and a top level of 1023, input 0 gives 0, input 128
    // gives 513 and input 255 gives 1023.
    for (int32_t i = 0; i < info.lTableSize; ++i)
      curve.table[static_cast<size_t>(i)] = i * info.lMaxLevel / (info.lTableSize - 1);
  } else {
    // When the limits leave out 1, the nearest limit is taken.
    curve.fFactor = HeldFactor(info, 1.0F);
  }
  ShowCurve(hDialog, state);
}

// Answers TRUE for the ids it knows even when the notice needs no action, and FALSE for others.
// Changes go into the state only; the caller's block is not touched from here.
BOOL OnCommand(HWND hDialog, GammaDialogState& state, int id, int code) {
  const ColorDialogCaller& caller = *state.pInfo->pHeader;
  const int first = kGammaDialogCurveFirst;
  if (id >= first && id < first + static_cast<int>(state.curves.size())) {
    // Only the button that is now checked selects its curve.
    if (code == BN_CLICKED && !state.bUpdating && IsDlgButtonChecked(hDialog, id) == BST_CHECKED) {
      state.current = static_cast<size_t>(id - first);
      ShowCurve(hDialog, state);
    }
    return TRUE;
  }
  switch (id) {
    case kGammaDialogModeCurve:
    case kGammaDialogModeFactor:
      if (code == BN_CLICKED && !state.bUpdating) {
        state.Current().lMode = id == kGammaDialogModeCurve ? 1 : 0;
        // The whole dialog is shown anew, since the mode decides which controls are live and how
        // the view is drawn.
        ShowCurve(hDialog, state);
      }
      return TRUE;
    case kGammaDialogFactor:
      if (code == EN_CHANGE && !state.bUpdating) {
        float factor = 0.0F;
        if (ReadFactor(GetDlgItem(hDialog, id), factor)) {
          // The held value goes to the curve but not back into the edit, which would disturb the
          // typing: with an upper limit of 5.0 a typed 9 stays visible while the curve uses 5.0.
          state.Current().fFactor = HeldFactor(*state.pInfo, factor);
          InvalidateRect(GetDlgItem(hDialog, kGammaDialogView), nullptr, FALSE);
        }
      }
      return TRUE;
    case kGammaDialogOn:
      if (code == BN_CLICKED && !state.bUpdating) {
        // The button has already changed its own mark by the time the click is reported, so its
        // state is read rather than toggled.
        state.bOn = IsDlgButtonChecked(hDialog, id) == BST_CHECKED;
        EnableControls(hDialog, state);
        InvalidateRect(GetDlgItem(hDialog, kGammaDialogView), nullptr, FALSE);
      }
      return TRUE;
    case kGammaDialogSetLevel:
      SetOneLevel(hDialog, state);
      return TRUE;
    case kGammaDialogReset:
      ResetCurve(hDialog, state);
      return TRUE;
    case IDOK:
      // Only ends the dialog; ShowGammaDialogA copies the values after it has closed.
      EndDialog(hDialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(hDialog, IDCANCEL);
      return TRUE;
    case IDHELP:
      if (caller.pfnHelp) caller.pfnHelp(hDialog, caller.pContext);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR GammaDialogProc(HWND hDialog, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  GammaDialogState* state = StateOf(hDialog);
  if (uMsg == WM_INITDIALOG) {
    state = reinterpret_cast<GammaDialogState*>(lParam);
    // Stored before the first controls are filled, because the notices they send come back into
    // this procedure and need the state.
    SetWindowLongPtr(hDialog, DWLP_USER, lParam);
  }
  if (!state) return FALSE;
  const ColorDialogCaller& caller = *state->pInfo->pHeader;
  // The caller's hook runs ahead of the dialog's own handling, and its result is not used.
  if (caller.pfnHook) caller.pfnHook(hDialog, uMsg, wParam, lParam);
  switch (uMsg) {
    case WM_INITDIALOG:
      SendDlgItemMessage(hDialog, kGammaDialogInput, EM_LIMITTEXT, 4, 0);
      // Five digits cover the largest top level UsableBlock admits, 65535.
      SendDlgItemMessage(hDialog, kGammaDialogOutput, EM_LIMITTEXT, 5, 0);
      SendDlgItemMessage(hDialog, kGammaDialogFactor, EM_LIMITTEXT, 6, 0);
      ShowCurve(hDialog, *state);
      return TRUE;
    case WM_COMMAND:
      return OnCommand(hDialog, *state, LOWORD(wParam), HIWORD(wParam));
    default:
      return FALSE;
  }
}

// Copies what the user can edit, and keeps a pointer to the block for its limits and caller
// record. The block must have passed UsableBlock.
GammaDialogState StateFromBlock(const GammaDialogInfo& info) {
  GammaDialogState state;
  state.pInfo = &info;
  state.bOn = info.lGammaOn != 0;
  state.curves.resize(static_cast<size_t>(info.lCurveCount));
  for (size_t i = 0; i < state.curves.size(); ++i) {
    GammaCurve& curve = state.curves[i];
    if (info.lplpCurveName[i]) curve.name = info.lplpCurveName[i];
    // A null table leaves the vector empty, which ties the curve to its factor.
    if (const int32_t* table = info.lplpGamma[i]) curve.table.assign(table, table + info.lTableSize);
    // The factor is held to the limits on entry, so a value outside them goes back changed on OK
    // even when the user leaves it alone.
    curve.fFactor = HeldFactor(info, info.lpfGammaParameter[i]);
    curve.lMode = info.lpnGammaMode[i] != 0 ? 1 : 0;
    // A colour of 0 keeps the default white, as black would vanish on the view's background; the
    // high byte is dropped.
    if (info.lpGammaColor[i] != 0) curve.color = info.lpGammaColor[i] & 0xFFFFFF;
  }
  return state;
}

// Names and colours are not written, since the dialog does not change them.
void WriteBack(const GammaDialogState& state, GammaDialogInfo& info) {
  for (size_t i = 0; i < state.curves.size(); ++i) {
    const GammaCurve& curve = state.curves[i];
    // A table that is not null was copied with lTableSize entries and has kept that length, so
    // this fills exactly the caller's array.
    if (int32_t* table = info.lplpGamma[i]) std::copy(curve.table.begin(), curve.table.end(), table);
    info.lpfGammaParameter[i] = curve.fFactor;
    info.lpnGammaMode[i] = curve.lMode;
  }
  info.lGammaOn = state.bOn ? 1 : 0;
}

}  // namespace

// Has to run before ShowGammaDialogA, whose template names this class for the view.
bool RegisterGammaCurveView(HINSTANCE hInstance) {
  // The class has no background brush, since the view paints all of its area.
  WNDCLASS wc{};
  wc.lpfnWndProc = &CurveViewProc;
  wc.hInstance = hInstance;
  wc.lpszClassName = kGammaCurveViewClass;
  return RegisterClass(&wc) != 0;
}

void UnregisterGammaCurveView(HINSTANCE hInstance) { UnregisterClass(kGammaCurveViewClass, hInstance); }

int32_t ShowGammaDialogA(HWND hOwner, GammaDialogInfo* pInfo, const char* pszFace, int32_t lPointSize) {
  if (!UsableBlock(pInfo)) return kColorDialogBadParameter;
  // No owner at all is accepted; a handle that no longer names a window gets an answer of its own.
  if (hOwner && !IsWindow(hOwner)) return kGammaDialogBadOwner;
  GammaDialogState state = StateFromBlock(*pInfo);
  // The template takes its curve names and their number from the state, so the state has to be
  // filled first.
  const std::vector<uint8_t> bytes = BuildTemplate(state, pszFace, lPointSize);
  const INT_PTR end = DialogBoxIndirectParam(nullptr, bytes.data(), hOwner, GammaDialogProc,
                                             reinterpret_cast<LPARAM>(&state));
  if (end != IDOK) return kColorDialogCancelled;  // closed without OK, or not made at all
  WriteBack(state, *pInfo);
  return 0;
}

}  // namespace km::ruvdlg
