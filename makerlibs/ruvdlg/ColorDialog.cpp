// The colour dialog: a modal dialog of the window system, made from a template built here with
// the caller's font, with edits for the red, green and blue parts and the hue range, a swatch of
// the colour, and OK, Cancel and (when the caller has help) Help.
#include "ColorDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DialogTemplate.h"
#include "platform/messages.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace km::ruvdlg {

namespace {

// Lives on the stack of ShowColorDialogA while the modal dialog runs. pParams points to the
// working copy there; hSwatch is owned here and deleted by SetSwatch or once the dialog has ended.
struct DialogState {
  ColorDialogParams* pParams;
  HBRUSH hSwatch = nullptr;
};

std::vector<uint8_t> BuildTemplate(const ColorDialogCaller& caller, const ColorDialogParams& params,
                                   const char* pszFace, int32_t lPointSize) {
  char limits[64];
  std::snprintf(limits, sizeof limits, "(%d - %d)", static_cast<int>(params.lRangeMinimum),
                static_cast<int>(params.lRangeMaximum));
  constexpr DWORD kEdit = ES_LEFT | ES_NUMBER | WS_BORDER | WS_TABSTOP;
  // The order of the items is the tab order, and a label's mnemonic moves the focus to the next
  // control that takes it, so each label has to stand directly before its edit.
  std::vector<DialogItem> items = {
      {kStaticClass, kStaticNoId, SS_LEFT, CallerText(caller, "&Red :"), 7, 9, 48, 8},
      {kEditClass, kColorDialogRed, kEdit | WS_GROUP, "", 58, 7, 32, 12},
      {kStaticClass, kStaticNoId, SS_LEFT, CallerText(caller, "&Green :"), 7, 25, 48, 8},
      {kEditClass, kColorDialogGreen, kEdit, "", 58, 23, 32, 12},
      {kStaticClass, kStaticNoId, SS_LEFT, CallerText(caller, "&Blue :"), 7, 41, 48, 8},
      {kEditClass, kColorDialogBlue, kEdit, "", 58, 39, 32, 12},
      {kStaticClass, kColorDialogSwatch, SS_LEFT | WS_BORDER, "", 104, 7, 89, 44},
      {kStaticClass, kStaticNoId, SS_LEFT, CallerText(caller, "&Hue range :"), 7, 59, 48, 8},
      {kEditClass, kColorDialogRange, kEdit, "", 58, 57, 32, 12},
      {kStaticClass, kColorDialogRangeLimits, SS_LEFT, limits, 94, 59, 99, 8},
      {kButtonClass, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, CallerText(caller, "OK"), 7, 78, 56, 14},
      {kButtonClass, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, CallerText(caller, "Cancel"), 70, 78, 56, 14},
  };
  if (caller.pfnHelp)
    items.push_back({kButtonClass, IDHELP, BS_PUSHBUTTON | WS_TABSTOP, CallerText(caller, "&Help"), 137, 78, 56, 14});

  // The caller's own title is taken as it stands; only the default passes through the text
  // callback.
  const std::string title = caller.pszTitle ? caller.pszTitle : CallerText(caller, "Color Settings");
  return BuildDialogTemplate(title, pszFace, lPointSize, 200, 99, items);
}

// The edit's number, 0 when it holds none.
int32_t EditNumber(HWND hDialog, int id) {
  char text[16] = "";
  GetDlgItemText(hDialog, id, text, sizeof text);
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

// Each part is clamped before it is shifted, since three digits allow up to 999: a green of 300 is
// 0x12C and would spill a bit into blue, but counts as 255.
DWORD ColorOfEdits(HWND hDialog) {
  auto part = [&](int id) { return static_cast<DWORD>(std::clamp<int32_t>(EditNumber(hDialog, id), 0, 255)); };
  return part(kColorDialogRed) | part(kColorDialogGreen) << 8 | part(kColorDialogBlue) << 16;
}

// Replaces the brush by one of the edits' present colour. Invalidating the swatch makes it ask for
// its brush again through WM_CTLCOLORSTATIC.
void SetSwatch(HWND hDialog, DialogState& state) {
  if (state.hSwatch) DeleteObject(state.hSwatch);
  state.hSwatch = CreateSolidBrush(ColorOfEdits(hDialog));
  InvalidateRect(GetDlgItem(hDialog, kColorDialogSwatch), nullptr, TRUE);
}

// Takes the edits into the block: each part clamped to 0..255, the range to the block's limits.
void TakeValues(HWND hDialog, ColorDialogParams& params) {
  params.dwColor = ColorOfEdits(hDialog);
  // std::clamp needs its lower limit not above the upper one; UsableBlock has checked that before
  // the dialog is made.
  params.lRange = std::clamp(EditNumber(hDialog, kColorDialogRange), params.lRangeMinimum, params.lRangeMaximum);
}

INT_PTR ColorDialogProc(HWND hDialog, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtr(hDialog, DWLP_USER));
  if (uMsg == WM_INITDIALOG) {
    state = reinterpret_cast<DialogState*>(lParam);
    // The creation parameter arrives with this message alone, so it is kept in the window for the
    // later ones.
    SetWindowLongPtr(hDialog, DWLP_USER, lParam);
  }
  // Messages sent while the dialog is being created come before WM_INITDIALOG and find no state
  // yet; they are left to the default handling.
  if (!state) return FALSE;
  ColorDialogParams& params = *state->pParams;
  const ColorDialogCaller& caller = *params.pCaller;
  // The hook sees each message before the dialog acts on it, so at WM_INITDIALOG the edits are
  // still empty. Its result does not change what follows.
  if (caller.pfnHook) caller.pfnHook(hDialog, uMsg, wParam, lParam);
  switch (uMsg) {
    case WM_INITDIALOG:
      for (int id : {kColorDialogRed, kColorDialogGreen, kColorDialogBlue})
        SendDlgItemMessage(hDialog, id, EM_LIMITTEXT, 3, 0);
      SendDlgItemMessage(hDialog, kColorDialogRange, EM_LIMITTEXT, 5, 0);
      SetDlgItemInt(hDialog, kColorDialogRed, params.dwColor & 0xFF, FALSE);
      SetDlgItemInt(hDialog, kColorDialogGreen, (params.dwColor >> 8) & 0xFF, FALSE);
      SetDlgItemInt(hDialog, kColorDialogBlue, (params.dwColor >> 16) & 0xFF, FALSE);
      SetDlgItemInt(hDialog, kColorDialogRange, static_cast<UINT>(params.lRange), TRUE);
      SetSwatch(hDialog, *state);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // For this message a dialog procedure returns the brush itself as its result. The system
      // does not take ownership of it, which is why the state keeps the handle; the other statics
      // get the default colours.
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hDialog, kColorDialogSwatch) && state->hSwatch)
        return reinterpret_cast<INT_PTR>(state->hSwatch);
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kColorDialogRed:
        case kColorDialogGreen:
        case kColorDialogBlue:
          // Setting an edit's text from code sends EN_CHANGE too, so the swatch already follows
          // while WM_INITDIALOG fills the parts.
          if (HIWORD(wParam) == EN_CHANGE) SetSwatch(hDialog, *state);
          return TRUE;
        case IDOK:
          TakeValues(hDialog, params);
          EndDialog(hDialog, IDOK);
          return TRUE;
        // Escape and the caption's close button arrive here as well. The values are not taken, so
        // the working copy stays unread.
        case IDCANCEL:
          EndDialog(hDialog, IDCANCEL);
          return TRUE;
        case IDHELP:
          if (caller.pfnHelp) caller.pfnHelp(hDialog, caller.pContext);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// Checked before the dialog reads the block: both the block and the caller record it points to
// must state kColorDialogRecordSize, and the range limits must be in order. The range itself may
// lie outside them, as it is clamped on OK.
bool UsableBlock(const ColorDialogParams* pParams) {
  return pParams && pParams->dwSize == kColorDialogRecordSize && pParams->pCaller &&
         pParams->pCaller->dwSize == kColorDialogRecordSize && pParams->lRangeMinimum <= pParams->lRangeMaximum;
}

}  // namespace

int32_t ShowColorDialogA(HWND hOwner, ColorDialogParams* pParams, const char* pszFace, int32_t lPointSize) {
  if (!UsableBlock(pParams)) return kColorDialogBadParameter;
  const std::vector<uint8_t> bytes = BuildTemplate(*pParams->pCaller, *pParams, pszFace, lPointSize);
  // The values go into a copy, so a cancelled dialog leaves the caller's block as it was.
  ColorDialogParams working = *pParams;
  DialogState state{&working};
  const INT_PTR end = DialogBoxIndirectParam(nullptr, bytes.data(), hOwner, ColorDialogProc,
                                             reinterpret_cast<LPARAM>(&state));
  // Only now is the swatch window gone and the last brush out of use.
  if (state.hSwatch) DeleteObject(state.hSwatch);
  // Just the two values the user can change are copied back.
  if (end == IDOK) {
    pParams->dwColor = working.dwColor;
    pParams->lRange = working.lRange;
    return 0;
  }
  // A dialog that could not be made or was closed without OK counts as cancelled.
  return kColorDialogCancelled;
}

}  // namespace km::ruvdlg
