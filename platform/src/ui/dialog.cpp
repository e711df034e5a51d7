// Dialogs: creation from templates, modal loops, EndDialog and the default dialog procedure.
#include <algorithm>
#include <cstring>

#include "dialog_template.h"
#include "platform/errors.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/modal.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"
#include "platform/ui/text.h"
#include "window_impl.h"

namespace km::platform::ui {

// Builds dialogs from parsed templates and runs them modeless or modal. The creation functions
// meet in CreateFromTemplate, which makes the window hidden, attaches this state, creates the
// controls and sends WM_INITDIALOG. Modal dialogs then stay in RunModal until EndDialog marks the
// state as ended. DefDlgProc offers each message to the dialog procedure first and then handles
// focus, default button and closing itself. The window object and running functions share the
// state by shared_ptr, so the result can be read after the window is gone.
struct DialogState {
  HFONT font = nullptr;
  bool ownFont = false;
  int baseX = 6, baseY = 13;
  int defId = 0;
  HWND focusSave = nullptr;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
};

namespace {

// The pointer is copied under the lock, and the caller's copy keeps the state alive even if the
// window is destroyed meanwhile. It is null for an unknown handle or a window without dialog
// state.
std::shared_ptr<DialogState> StateOf(HWND dlg) {
  Guard g(Manager().lock);
  auto w = Find(dlg);
  return w ? w->dialog : nullptr;
}

UINT DlgCode(HWND h) { return h ? static_cast<UINT>(Send(h, WM_GETDLGCODE, 0, 0)) : 0; }

// The control is asked what it is, so a control of another class that answers with either code
// also counts as a push button.
bool IsPushButton(HWND h) { return DlgCode(h) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON); }

}  // namespace

// Moves the focus inside a dialog; a push button that takes the focus becomes the default
// button, and the dialog's own default comes back when the focus leaves the buttons.
void DialogFocus(HWND dlg, HWND ctl) {
  auto st = StateOf(dlg);
  if (!st || !ctl) return;
  HWND oldFocus = GetFocus();
  bool toButton = GetParent(ctl) == dlg && IsPushButton(ctl);
  HWND defButton = st->defId ? GetDlgItem(dlg, st->defId) : nullptr;
  // A button that was default only while it had the focus gives that up. If defId names OK, moving
  // from Cancel to an edit field makes Cancel plain here and OK the default again below.
  if (oldFocus && GetParent(oldFocus) == dlg && IsPushButton(oldFocus) && oldFocus != ctl &&
      (DlgCode(oldFocus) & DLGC_DEFPUSHBUTTON) && oldFocus != defButton)
    Send(oldFocus, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (toButton) {
    // The dialog's own default must lose the look before another button gains it, so that two
    // buttons never show it together.
    if (defButton && defButton != ctl && (DlgCode(defButton) & DLGC_DEFPUSHBUTTON))
      Send(defButton, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (!(DlgCode(ctl) & DLGC_DEFPUSHBUTTON)) Send(ctl, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  } else if (defButton && !(DlgCode(defButton) & DLGC_DEFPUSHBUTTON)) {
    Send(defButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  }
  SetFocus(ctl);
  // Controls with selectable text get all of it selected, so typing replaces the old contents.
  if (DlgCode(ctl) & DLGC_HASSETSEL) Send(ctl, EM_SETSEL, 0, -1);
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

namespace {

// Creates the dialog window and its controls; null on failure with the last error set.
HWND CreateFromTemplate(HINSTANCE inst, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                        bool modal) {
  // The dialog font and its base units.
  HFONT font = nullptr;
  bool ownFont = false;
  if (t.style & DS_SETFONT) {
    // A negative height asks for the character height without internal leading. Nine points give 9
    // * 96 / 72, so -12.
    font = CreateFont(-MulDivInt(t.pointSize, 96, 72), 0, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, 0, 0,
                      t.charset, 0, 0, 0, 0, t.face.c_str());
    ownFont = true;
  } else {
    font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  }
  int baseX = 6, baseY = 13;
  {
    // The average width and the height of the font are the dialog's base units. A memory DC serves
    // because no window exists yet.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    baseX = tm.tmAveCharWidth;
    baseY = tm.tmHeight;
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  // One horizontal unit is a quarter of the base width and one vertical unit an eighth of the base
  // height. With bases of 6 and 13, 40 by 16 units become 60 by 26 pixels.
  auto px = [&](int v, bool horizontal) { return MulDivInt(v, horizontal ? baseX : baseY, horizontal ? 4 : 8); };

  DWORD style = t.style;
  RECT r{0, 0, px(t.cx, true), px(t.cy, false)};
  // The template gives the size of the client area, so the frame and caption are added here.
  AdjustWindowRectEx(&r, style, FALSE, t.exStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = px(t.x, true), y = px(t.y, false);
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      RECT work;
      SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
      x = work.left + (work.right - work.left - w) / 2;
      y = work.top + (work.bottom - work.top - h) / 2;
    } else if (owner && !(style & DS_ABSALIGN)) {
      // Unless DS_ABSALIGN is set, the template's position counts from the owner's client origin.
      POINT o{0, 0};
      ClientToScreen(owner, &o);
      x += o.x;
      y += o.y;
    }
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // The min comes first and the max last, so a dialog too large for the work area starts at its
    // top left. In a work area of 0 to 1000, a width of 300 at 900 moves to 700, and a width of
    // 1200 goes to 0.
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  }
  std::string cls = t.cls.empty() ? "#32770" : t.cls;
  LPCSTR clsName = cls.c_str();
  std::string ordinal;
  // A name of '#' and digits stands for a class atom, except "#32770", which is passed as a
  // string.
  if (cls[0] == '#' && cls != "#32770") clsName = MAKEINTATOM(std::stoul(cls.substr(1)));
  // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
  // WM_INITDIALOG has run.
  HWND dlg = CreateWindowEx(t.exStyle, clsName, t.caption.c_str(), style & ~WS_VISIBLE, x, y, w, h,
                            owner, nullptr, inst, nullptr);
  if (!dlg) {
    // No state owns the font yet, so it must be deleted here. Once the state is attached,
    // WM_NCDESTROY does this.
    if (ownFont) DeleteObject(font);
    return nullptr;
  }
  {
    Guard g(Manager().lock);
    auto win = Find(dlg);
    auto st = std::make_shared<DialogState>();
    st->font = font;
    st->ownFont = ownFont;
    st->baseX = baseX;
    st->baseY = baseY;
    st->modal = modal;
    win->dialog = st;
  }
  // From here on the dialog procedure sees messages, and WM_SETFONT can reach it before any
  // control exists.
  SetWindowLongPtr(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (t.style & DS_SETFONT) Send(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);

  HWND firstTab = nullptr;
  for (const auto& it : t.items) {
    std::string text = it.text;
    LPCSTR itemCls = it.cls.c_str();
    if (it.cls.size() > 1 && it.cls[0] == '#') itemCls = MAKEINTATOM(std::stoul(it.cls.substr(1)));
    HWND c = CreateWindowEx(it.exStyle | WS_EX_NOPARENTNOTIFY, itemCls, text.c_str(), it.style | WS_CHILD,
                            px(it.x, true), px(it.y, false), px(it.cx, true), px(it.cy, false), dlg,
                            reinterpret_cast<HMENU>(static_cast<uintptr_t>(it.id)), inst,
                            it.dataSize ? const_cast<uint8_t*>(it.data) : nullptr);
    if (!c) {
      // One failed control abandons the whole dialog unless DS_NOFAILCREATE is set. The error code
      // is saved because DestroyWindow may overwrite it.
      if (!(t.style & DS_NOFAILCREATE)) {
        DWORD err = GetLastError();
        DestroyWindow(dlg);
        SetLastError(err);
        return nullptr;
      }
      continue;
    }
    Send(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    if (!firstTab && (it.style & WS_TABSTOP) && !(it.style & WS_DISABLED)) firstTab = c;
    // The class must be compared too, because the same style bits mean other things in other
    // classes. The first match sets defId and later ones are ignored.
    if ((it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && it.cls == "BUTTON") {
      auto st = StateOf(dlg);
      if (st && !st->defId) st->defId = static_cast<int>(it.id);
    }
  }
  if (!firstTab) firstTab = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // A nonzero answer asks for the default focus, and zero leaves the focus as the procedure set
  // it. The procedure may also have destroyed the control, hence the IsWindow test.
  if (Send(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param) && firstTab && IsWindow(firstTab)) {
    DialogFocus(dlg, firstTab);
    if (auto st = StateOf(dlg)) st->focusSave = firstTab;
  }
  if (IsWindow(dlg) && (style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOWNORMAL);
  // The dialog may have been destroyed during WM_INITDIALOG, in which case the caller gets null.
  return IsWindow(dlg) ? dlg : nullptr;
}

bool TemplateOf(HINSTANCE inst, LPCSTR name, DialogTemplate& t) {
  HRSRC rs = FindResource(inst, name, RT_DIALOG);
  if (!rs) return false;
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(inst, rs)));
  // A malformed resource sets ERROR_INVALID_DATA; for a missing one the error is left as
  // FindResource set it.
  if (!ParseDialogTemplate(bytes, SizeofResource(inst, rs), t)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

INT_PTR RunModal(HWND dlg, HWND owner, bool ownerWasEnabled) {
  auto st = StateOf(dlg);
  bool quit = false, shown = false;
  WPARAM quitCode = 0;
  DWORD style = static_cast<DWORD>(GetWindowLong(dlg, GWL_STYLE));
  // If EndDialog was called during WM_INITDIALOG, the state is already ended and the loop does not
  // run at all.
  while (st && !st->ended && IsWindow(dlg)) {
    MSG m;
    // The null window filter takes messages for the whole thread, so other windows keep working
    // while the dialog is open.
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {  // ends the dialog and goes on to the outer loop
        quit = true;
        quitCode = m.wParam;
        break;
      }
      if (!IsDialogMessage(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
      continue;
    }
    if (!shown) {  // shown once the queue first runs dry
      shown = true;
      if (!IsWindowVisible(dlg)) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        // Showing the window can create new messages, so the queue is looked at again before
        // idling.
        continue;
      }
    }
    if (owner && !(style & DS_NOIDLEMSG)) Send(owner, WM_ENTERIDLE, 0, reinterpret_cast<LPARAM>(dlg));
    {
      MSG peek;
      // The owner's WM_ENTERIDLE handler may have posted something, so the queue is checked once
      // more before ModalIdle.
      if (PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) continue;
    }
    // A false return from ModalIdle ends the dialog with the result -1.
    if (!ModalIdle(dlg)) EndDialog(dlg, -1);
  }
  // If the loop ended without EndDialog, this is the initial 0.
  INT_PTR result = st ? st->result : -1;
  // The owner is enabled before the dialog is destroyed, so that it can take the activation.
  // EndDialog has usually done this already; here it also covers WM_QUIT and a window destroyed
  // directly.
  if (owner && ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  // The loop removed WM_QUIT from the queue, so it is posted again to end the outer loop as well.
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return result;
}

INT_PTR Modal(HINSTANCE inst, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  // Disabling only a child would leave the rest of its top-level window usable, so the owner is
  // raised to its root.
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  DialogTemplate hidden = t;
  HWND dlg = CreateFromTemplate(inst, hidden, owner, proc, param, true);
  if (!dlg) {
    // Creation failed, so RunModal will not run and the owner must be enabled here.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    return -1;
  }
  return RunModal(dlg, owner, ownerWasEnabled);
}

}  // namespace

namespace km::platform::ui {

bool FindDialogTemplate(HINSTANCE inst, LPCSTR name, DialogTemplate& t) { return TemplateOf(inst, name, t); }

HWND CreateDialogFromTemplate(HINSTANCE inst, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
  return CreateFromTemplate(inst, t, parent, proc, param, false);
}

INT_PTR DialogBoxFromTemplate(HINSTANCE inst, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  return Modal(inst, t, owner, proc, param);
}

}  // namespace km::platform::ui

HWND CreateDialogIndirectParam(HINSTANCE inst, const void* tmpl, HWND parent, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  // A template given by pointer has no known length, so the limit is only nominal and the caller
  // must pass a complete one.
  if (!ParseDialogTemplate(static_cast<const uint8_t*>(tmpl), SIZE_MAX / 2, t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateFromTemplate(inst, t, parent, proc, param, false);
}

HWND CreateDialogParam(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!TemplateOf(inst, name, t)) return nullptr;
  return CreateFromTemplate(inst, t, parent, proc, param, false);
}

INT_PTR DialogBoxIndirectParam(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!ParseDialogTemplate(static_cast<const uint8_t*>(tmpl), SIZE_MAX / 2, t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return Modal(inst, t, owner, proc, param);
}

INT_PTR DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!TemplateOf(inst, name, t)) return -1;
  // A failed creation gives -1 here too, the same value as for a template that was not found.
  return Modal(inst, t, owner, proc, param);
}

BOOL EndDialog(HWND dlg, INT_PTR result) {
  auto st = StateOf(dlg);
  if (!st) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // This only marks the state and does not destroy the window. For a modal dialog, RunModal sees
  // the mark, destroys the window and returns the result.
  st->ended = true;
  st->result = result;
  if (st->modal) {
    // The owner comes back before the dialog goes, so that it takes the activation.
    HWND owner = GetWindow(dlg, GW_OWNER);
    if (owner) EnableWindow(owner, TRUE);
    ShowWindow(dlg, SW_HIDE);
    PostMessage(dlg, WM_NULL, 0, 0);  // wakes the modal loop
  }
  return TRUE;
}

BOOL MapDialogRect(HWND dlg, LPRECT r) {
  auto st = StateOf(dlg);
  if (!st || !r) return FALSE;
  // These are the same units as in the template: with bases of 6 and 13, the point 4, 8 becomes 6,
  // 13.
  r->left = MulDivInt(r->left, st->baseX, 4);
  r->right = MulDivInt(r->right, st->baseX, 4);
  r->top = MulDivInt(r->top, st->baseY, 8);
  r->bottom = MulDivInt(r->bottom, st->baseY, 8);
  return TRUE;
}

LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dlg, DWLP_DLGPROC));
  // Cleared before each call, so that an earlier message's result is not returned for this one.
  SetWindowLongPtr(dlg, DWLP_MSGRESULT, 0);
  INT_PTR r = proc ? proc(dlg, msg, w, l) : FALSE;
  if (r) {
    // For these messages the procedure's return value is itself the answer, such as a brush or an
    // item index. For others it only means handled, and the answer is read from DWLP_MSGRESULT.
    switch (msg) {
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
      case WM_INITDIALOG:
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
        return r;
    }
    // The procedure may have destroyed the dialog, so the window data is read only if the window
    // still exists.
    return IsWindow(dlg) ? GetWindowLongPtr(dlg, DWLP_MSGRESULT) : 0;
  }
  auto st = StateOf(dlg);
  // While the window is being created no state is attached yet, so such messages get plain window
  // handling.
  if (!st) return DefWindowProc(dlg, msg, w, l);
  switch (msg) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(w);
      // The dialog sends itself the colour message, so its procedure can choose the background
      // brush.
      HBRUSH b = reinterpret_cast<HBRUSH>(Send(dlg, WM_CTLCOLORDLG, w, reinterpret_cast<LPARAM>(dlg)));
      RECT rc;
      GetClientRect(dlg, &rc);
      FillRect(dc, &rc, b ? b : GetSysColorBrush(COLOR_3DFACE));
      return 1;
    }
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(w);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st->font);
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) {
        HWND f = GetFocus();
        // The focused control is remembered on deactivation and gets the focus back on activation,
        // provided it is still a child of the dialog.
        if (f && IsChild(dlg, f)) st->focusSave = f;
      } else {
        HWND f = st->focusSave && IsChild(dlg, st->focusSave) ? st->focusSave : GetNextDlgTabItem(dlg, nullptr, FALSE);
        if (f) DialogFocus(dlg, f);
        else SetFocus(dlg);
      }
      return 0;
    case WM_SETFOCUS: {
      HWND f = st->focusSave && IsChild(dlg, st->focusSave) ? st->focusSave : GetNextDlgTabItem(dlg, nullptr, FALSE);
      // A dialog that receives the focus itself hands it on to a control.
      if (f) DialogFocus(dlg, f);
      return 0;
    }
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      // Closing acts as a click on the Cancel button and is ignored while that button is disabled.
      // Without such a button the command is still posted, with a null handle.
      if (!cancel || IsWindowEnabled(cancel))
        PostMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_NEXTDLGCTL: {
      // With l nonzero, w is the window to focus. Otherwise w gives the direction, nonzero meaning
      // the previous tab stop.
      HWND target = l ? reinterpret_cast<HWND>(w) : GetNextDlgTabItem(dlg, GetFocus(), w != 0);
      if (target) {
        DialogFocus(dlg, target);
        st->focusSave = target;
      }
      return 0;
    }
    case DM_GETDEFID: {
      if (st->ended) return 0;
      HWND f = GetFocus();
      int id = 0;
      // A push button with the focus takes precedence over the stored default.
      if (f && GetParent(f) == dlg && IsPushButton(f)) id = GetDlgCtrlID(f);
      if (!id) id = st->defId;
      return id ? MAKELRESULT(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      HWND old = st->defId ? GetDlgItem(dlg, st->defId) : nullptr;
      // The old default is made plain first. The new id is then stored even if no control has it.
      if (old && (DlgCode(old) & DLGC_DEFPUSHBUTTON)) Send(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      st->defId = static_cast<int>(w);
      HWND now = GetDlgItem(dlg, static_cast<int>(w));
      if (now && IsPushButton(now)) Send(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case WM_NCDESTROY:
      // Only a font created from the template is deleted; the stock font is not owned. The fields
      // are cleared because RunModal may still hold the state.
      if (st->ownFont) DeleteObject(st->font);
      st->font = nullptr;
      st->ownFont = false;
      return DefWindowProc(dlg, msg, w, l);
  }
  return DefWindowProc(dlg, msg, w, l);
}
