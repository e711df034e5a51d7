// SDKEditC: the edit box of a tag's value, with its spin, limit and drop-down slider; and
// SDKEditSliderC, the drop button that opens the slider.
#include "kit/controls/SDKEditC.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/controls/SDKControlsShared.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/msgbox.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/input.h"

namespace {

// Lets the user edit a tag's value as text, step it with a spin control or open a drop-down slider
// for it. A wrapper window holds the system EDIT box; WndProc creates the parts, keeps the object
// in the wrapper's user data and turns their notifications into calls. Typing raises a changed
// flag shared by the edit boxes, and Commit writes the text to the tag when the focus leaves;
// Update carries the tag's value back to the box. Text set by the program must go through
// ShowText, or it would count as typing. The drop button is a window of its own that opens an
// SDKHSlider popup.
constexpr char kEditOwnProcProperty[] = "OrigProcForLostFocus";
// Characters allowed when FormatValue gets no maximum text for the tag's type.
constexpr size_t kDefaultEditLimit = 80;

}  // namespace

// ---- SDKEditC ----

SDKEditC::SDKEditC() { m_crBackColor = GetSysColor(COLOR_WINDOW); }

// Only a subclassed box holds this object in its user data. BoxProc goes on working after the
// pointer is cleared, because it takes the box's own procedure from the window property and not
// from the object.
SDKEditC::~SDKEditC() {
  // The box may outlive the object by a few messages: it must no longer find it.
  if (m_pfnOwnProc && m_hChild && IsWindow(m_hChild)) SetWindowLongPtr(m_hChild, GWLP_USERDATA, 0);
  m_pfnOwnProc = nullptr;
}

// Both classes belong together: a box with the combo property creates an SDKEditSlider window
// while it handles its own WM_CREATE.
void SDKEditC::Register() {
  RegisterControlClass("SDKEdit", WndProc, COLOR_WINDOW + 1);
  RegisterControlClass("SDKEditSlider", SDKEditSliderC::WndProc, COLOR_BTNFACE + 1);
}

void SDKEditC::Unregister() {
  UnregisterControlClass("SDKEditSlider");
  UnregisterControlClass("SDKEdit");
}

// True means the property form was read, false that the text was searched for the older blocks. In
// the property form a limit of 0 switches the limit off and a negative one leaves the length to
// FormatValue; spin must begin with 1, while combo only has to be present.
bool SDKEditC::ParseProperties(const char* pszText) {
  if (SDKCustCtrlC::ParseProperties(pszText)) {
    if (const char* spin = GetProperty("spin"); spin && spin[0] == '1') m_bSpin = 1;
    if (const char* limit = GetProperty("limit")) {
      m_lLimit = std::atoi(limit);
      m_bLimitOn = m_lLimit != 0;
    }
    if (GetProperty("combo")) m_bCombo = 1;
    return true;
  }
  // The older blocks, after up to two commas; names compared exactly.
  if (FindProperty(pszText, "combo", 2, ',')) m_bCombo = 1;
  // A block such as "limit:12" sets 12; the name without a colon switches the limit on and leaves
  // the number as it was.
  if (const char* limit = FindProperty(pszText, "limit", 2, ',')) {
    m_bLimitOn = 1;
    if (const char* colon = std::strchr(limit, ':')) m_lLimit = std::atoi(colon + 1);
  }
  if (FindProperty(pszText, "spin", 2, ',')) m_bSpin = 1;
  return false;
}

void SDKEditC::FormatValue() {
  if (!m_pTag || !m_bLimitOn) return;
  if (m_lLimit >= 0) {
    // EM_LIMITTEXT restrains typing only; text set by the program may still be longer.
    SendMessage(m_hChild, EM_LIMITTEXT, static_cast<WPARAM>(m_lLimit), 0);
    return;
  }
  // Without a number the limit is the length of the tag's maximum written out.
  char text[64] = "";
  const int32_t type = m_pTag->GetType();
  SDKChoiceHolderC holder;
  m_pTag->GetChoice(holder);
  // 0xFFFE asks for the maximum. A maximum of 1200 gives "1200" and a limit of 4; a rational one
  // of 20/1 gives "20.000" and a limit of 6. Other types leave the text empty and get the default.
  if (type == 1 || type == 4)
    std::snprintf(text, sizeof(text), "%d", static_cast<int32_t>(holder->GetLong(0xFFFE)));
  else if (type == 5)
    std::snprintf(text, sizeof(text), "%d.000", holder->GetRational(0xFFFE).GetNumerator());
  const size_t length = text[0] ? std::strlen(text) : kDefaultEditLimit;
  SendMessage(m_hChild, EM_LIMITTEXT, length, 0);
}

// Position for the spin control. With a single choice entry the number in the value text is the
// position, so "25" gives 25; otherwise it is the index of the value in the choice, and a value
// not listed counts as entry 0.
int32_t SDKEditC::CurrentIndex() {
  if (!m_pTag) return 0;
  if (ChoiceCount() == 1) {
    char value[64] = "";
    SDKCopyText(value, m_pTag->GetValueText(0, m_dwMask), sizeof(value));
    return std::atoi(value);
  }
  const int32_t index = FindValueIndex(m_dwMask);
  return index >= 0 ? index : 0;
}

// Moves the tag by iDelta choice entries. WndProc calls this only with a tag present and for a
// notice from the spin control, so neither is tested here.
void SDKEditC::OnSpin(const NMUPDOWN& notice) {
  SDKChoiceHolderC holder;
  m_pTag->GetChoice(holder);
  SDKChoiceBaseC& choice = holder.Ref();
  const int32_t type = m_pTag->GetType();
  int32_t index = CurrentIndex();
  char typed[32] = "", entry[32] = "";
  GetWindowText(m_hChild, typed, sizeof(typed));
  SDKCopyText(entry, m_pTag->GetChoiceText(index, m_dwMask), sizeof(entry));
  // The box differs from the text of the current entry when the user has typed something. If the
  // tag stands at entry 3 and the text of entry 7 was typed, a step of 1 must lead to 8 and not to
  // 4.
  if (std::strcmp(typed, entry) != 0) {
    // Typed and not committed: the typed value first, the step from there.
    if (type == 2)
      m_pTag->SetAscii(typed);
    else if (type == 4)
      m_pTag->SetLong(0, std::atoi(typed));
    else if (type == 5)
      m_pTag->SetRational(0, SDKRatC(std::atoi(typed), 1));
    // The tag has just taken the typed value, so the index read before no longer fits.
    index = CurrentIndex();
  }
  const int32_t next = index + notice.iDelta;
  // A step past either end only beeps. A typed value set above stays in the tag.
  if (next < 0 || next >= choice.GetCount()) {
    MessageBeep(0);
    return;
  }
  if (type == 2)
    m_pTag->SetAscii(choice.GetAscii(next));
  else if (type == 4)
    m_pTag->SetLong(0, choice.GetLong(next));
  else if (type == 5)
    m_pTag->SetRational(0, choice.GetRational(next));
  char text[32] = "";
  SDKCopyText(text, m_pTag->GetChoiceText(next, m_dwMask), sizeof(text));
  // UDS_SETBUDDYINT is not among the spin's styles, so the spin writes no text itself; the box
  // gets the new text at the next Update.
  SendMessage(m_hSpin, UDM_SETPOS, 0, MAKELPARAM(notice.iPos + notice.iDelta, 0));
  m_pTag->SetText(text, m_dwMask);
  // Tells the next Update to show the value although the box has the focus, and to leave the spin
  // position set above alone.
  m_bJustSpun = 1;
}

void SDKEditC::Subclass() {
  // A multiline box with a slider comes here twice. A second pass would store BoxProc as the box's
  // own procedure, and BoxProc would then call itself without end.
  if (m_pfnOwnProc || !m_hChild) return;
  m_pfnOwnProc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(m_hChild, GWLP_WNDPROC));
  // The property and the user data are set before the procedure is exchanged, because BoxProc
  // reads both from its first message on.
  SetProp(m_hChild, kEditOwnProcProperty, reinterpret_cast<HANDLE>(m_pfnOwnProc));
  SetWindowLongPtr(m_hChild, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtr(m_hChild, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxProc));
}

// Sits in front of the EDIT control's procedure for multiline boxes and boxes with a slider. It
// adds Tab and Alt+Down handling and hands other messages on, to DefWindowProc if no own procedure
// is stored.
LRESULT SDKEditC::BoxProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKEditC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  auto own = reinterpret_cast<WNDPROC>(GetProp(hwnd, kEditOwnProcProperty));
  switch (uMsg) {
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_RENDERFORMAT:
    case WM_RENDERALLFORMATS:
      return 0;
    case WM_CHAR:
      // WM_NEXTDLGCTL with lParam 0 moves the focus relative to the current control: 1 with Shift
      // held means the previous one, 0 the next.
      if (wParam == VK_TAB && control && control->m_bMultiline)
        SendMessage(GetParent(control->GetWrapper()), WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
      break;
    case WM_SYSKEYDOWN:
      if (!control) break;
      // Bit 29 of lParam is the context code, set while Alt is down. The state is kept because the
      // Down key arrives as a later message.
      if (wParam == VK_MENU) SDKControlsShared().bEditAltDown = (lParam & (LPARAM(1) << 29)) != 0;
      // A WM_COMMAND with wParam 0 reads as BN_CLICKED in the drop button's procedure, so Alt+Down
      // opens the slider just as a click does.
      if (wParam == VK_DOWN && SDKControlsShared().bEditAltDown && !control->m_bMultiline && control->m_hSlider)
        SendMessage(control->m_hSlider, WM_COMMAND, 0, 0);
      break;
    case WM_KEYUP:
      if (wParam == VK_MENU && control) SDKControlsShared().bEditAltDown = false;
      break;
  }
  return own ? CallWindowProc(own, hwnd, uMsg, wParam, lParam) : DefWindowProc(hwnd, uMsg, wParam, lParam);
}

// Enables the wrapper, the box and the spin together. For a box with a slider a change of state
// also moves the box: enabled, it keeps a gap of one pixel inside the wrapper's edge; disabled, it
// fills that gap.
void SDKEditC::SetEnabled(bool bOn) {
  HWND wrapper = GetWrapper();
  // Read before EnableWindow changes it, since the layout below is redone only on a real change.
  const bool wasEnabled = IsWindowEnabled(m_hChild) != 0;
  EnableWindow(wrapper, bOn);
  EnableWindow(m_hChild, bOn);
  if (m_hSpin) EnableWindow(m_hSpin, bOn);
  if (!m_bCombo || wasEnabled == bOn) return;
  RECT r;
  GetWindowRect(wrapper, &r);
  // In the wrapper's client coordinates its window rectangle starts at minus the edge. With a
  // wrapper 100 wide, an edge of 2 and a thumb of 17, left is -2 and right is 98, so the enabled
  // box is 98 - 17 - 2 - 1 = 78 wide, the same as 100 - 17 - 4 - 1 at creation.
  MapWindowPoints(nullptr, wrapper, reinterpret_cast<POINT*>(&r), 2);
  const int thumb = GetSystemMetrics(SM_CXHTHUMB), edge = GetSystemMetrics(SM_CXEDGE);
  const int inset = bOn ? 1 : 0;
  MoveWindow(m_hChild, r.left + edge + inset, r.top + edge + inset, r.right - thumb - edge - inset,
             r.bottom - edge - inset, TRUE);
}

void SDKEditC::Update() {
  if (!m_pTag) return;
  RefreshColors();
  HWND wrapper = GetWrapper();
  m_pTag->SetDialogWindow(GetParent(wrapper));
  try {
    const bool settable = m_pTag->IsSettable();
    if (settable) {
      ShowBoth(true);
      if (m_hSpin) {
        const int32_t last = ChoiceCount() - 1;
        // UDM_SETRANGE packs both ends into 16-bit halves; the message with full 32-bit ends
        // exists from version 4.71 of the common controls.
        if (IsComctlAtLeast(4, 71))
          SendMessage(m_hSpin, UDM_SETRANGE32, 0, last);
        else
          SendMessage(m_hSpin, UDM_SETRANGE, 0, MAKELPARAM(last, 0));
        if (!m_bJustSpun) SendMessage(m_hSpin, UDM_SETPOS, 0, MAKELPARAM(CurrentIndex(), 0));
      }
      char text[256] = "";
      GetWindowText(m_hChild, text, sizeof(text));
      const char* value = m_pTag->GetValueText(0, m_dwMask);
      // A box with the focus keeps its text, or a refresh would wipe out what the user is typing.
      // A step of the spin is the exception, since its new value has to appear at once.
      if (value && std::strcmp(text, value) != 0 && (GetFocus() != m_hChild || m_bJustSpun)) ShowText(value);
      m_bJustSpun = 0;
      SetEnabled(IsTagEnabled());
    } else {
      SetEnabled(false);
      ShowBoth(false);
    }
    ShowRelatedItems(settable);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

// SetWindowText sends the box's change notifications before it returns, so the flag is up exactly
// while they arrive, and WM_COMMAND can tell them from typing.
void SDKEditC::ShowText(const char* pszText) {
  m_bShowingText = 1;
  SetWindowText(m_hChild, pszText);
  m_bShowingText = 0;
}

// Writes the box's text to the tag and has the driver refresh its controls. Needs a tag, which
// WM_COMMAND checks before it comes here.
void SDKEditC::Commit() {
  // Lowered before the tag is touched, so text that makes SetText throw is not committed again
  // when a box next loses the focus.
  SDKControlsShared().bEditChanged = false;
  char text[256] = "";
  GetWindowText(m_hChild, text, sizeof(text));
  m_pTag->SetText(text, m_dwMask);
  m_pDriver->UpdateControls(0);
}

LRESULT SDKEditC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKEditC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKEditC>(create);
        if (!control) return -1;
        const int thumb = GetSystemMetrics(SM_CXHTHUMB), edge = GetSystemMetrics(SM_CXEDGE);
        int x = 0, y = 0, width = create->cx, height = create->cy;
        // Leaves room at the right for the drop button, and a gap of one pixel that SetEnabled
        // closes while the box is disabled.
        if (control->m_bCombo) {
          x = y = 1;
          width = (create->cx - thumb - 2 * edge) - 1;
          height = (create->cy - 2 * edge) - 1;
        }
        control->m_bMultiline = (create->style & ES_MULTILINE) ? 1 : 0;
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                            (control->m_bMultiline ? WS_VSCROLL : static_cast<DWORD>(ES_AUTOHSCROLL)) |
                            static_cast<DWORD>(create->style);
        // With a slider the box has no edge of its own. The wrapper gets the sunken edge further
        // down, so box and drop button look like one control.
        control->m_hChild = CreateWindowEx(control->m_bCombo ? 0 : WS_EX_CLIENTEDGE, "EDIT", "", style, x, y, width, height,
                                           hwnd, create->hMenu, create->hInstance, nullptr);
        if (control->m_bMultiline) control->Subclass();
        if (control->m_bCombo) {
          RECT box, own;
          GetWindowRect(control->m_hChild, &box);
          GetWindowRect(hwnd, &own);
          SDKPrintGeneral("SDKEdit.Create(0x%x, %d, %d, %d, %d)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(control->m_hChild)),
                          box.left, box.top, box.right, box.bottom);
          SDKPrintGeneral("SDKEdit.Parent(0x%x, %d, %d, %d, %d)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)),
                          own.left, own.top, own.right, own.bottom);
          SetWindowLong(hwnd, GWL_EXSTYLE, GetWindowLong(hwnd, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
          // SWP_FRAMECHANGED makes the system work out the frame anew; without it the edge style
          // just set would not show.
          SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        }
        // Notifications the box sent while it was being created found no object here and were
        // answered with -1.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        // UDS_AUTOBUDDY takes the window before the spin in the stacking order as its buddy, so
        // the spin is created after the box and before the drop button.
        if (control->m_bSpin)
          control->m_hSpin = CreateWindowEx(0, UPDOWN_CLASS, "",
                                            WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS |
                                                UDS_NOTHOUSANDS,
                                            0, 0, 0, create->cy, hwnd, create->hMenu, create->hInstance, nullptr);
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer < 0) return -1;
        if (control->m_bCombo) {
          // The drop button gets the same name text as the edit box and parses the properties it
          // needs from it.
          control->m_hSlider = CreateWindowEx(0, "SDKEditSlider", create->lpszName, WS_CHILD | WS_VISIBLE, width, 0,
                                              thumb + edge, create->cy, hwnd, nullptr, create->hInstance, nullptr);
          control->Subclass();
        }
        if (control->m_bLimitOn) control->FormatValue();
        if (control->m_pTag) control->ShowText(control->m_pTag->GetValueText(0, control->m_dwMask));
        if (control->m_hSpin) SendMessage(control->m_hSpin, UDM_SETPOS, 0, MAKELPARAM(control->CurrentIndex(), 0));
        return answer;
      }
      case WM_COMMAND: {
        if (!control || !control->m_pTag) return -1;
        if (reinterpret_cast<HWND>(lParam) == control->m_hChild) {
          // The box notifies a change of its text whoever made it. Only an edit counts: the
          // value text the box itself shows (at its creation, at a refresh, after a step of the
          // spin) is no edit, and counting it would have a box the user never typed into write
          // its text back when it loses the focus. The text rounds many values (a decimal of a
          // fraction of an inch, centimetres, whole pixels), so that would change a setting
          // nobody touched; and, the changed flag being one for all boxes, any box's refresh
          // would arm every other box.
          const bool edited = !control->m_bShowingText;
          switch (HIWORD(wParam)) {
            case EN_SETFOCUS:
              SendMessage(control->m_hChild, EM_SETSEL, 0, -1);
              // Set again at each arrival of the focus, because a limit taken from the tag's
              // maximum changes with that maximum.
              control->FormatValue();
              return 0;
            case EN_CHANGE:
              if (edited) SDKControlsShared().bEditChanged = true;
              break;
            case EN_UPDATE:
              // With the parameter "1" an edit is committed at once, without waiting for the focus
              // to leave. The focus test keeps out changes that do not come from typing in this
              // box.
              if (edited && control->m_pszParam && std::strcmp(control->m_pszParam, "1") == 0 &&
                  GetFocus() == control->m_hChild) {
                SDKControlsShared().bEditChanged = true;
                control->Commit();
              }
              break;
            case EN_KILLFOCUS:
              if (SDKControlsShared().bEditChanged) control->Commit();
              break;
          }
        }
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      }
      case WM_NOTIFY: {
        const auto* notice = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (control && control->m_pTag && notice && notice->hdr.hwndFrom == control->m_hSpin &&
            notice->hdr.code == UDN_DELTAPOS) {
          control->OnSpin(*notice);
          control->m_pDriver->UpdateControls(1);
          return 0;
        }
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      }
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORSTATIC: {
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        // A read-only or disabled box keeps the colours that DefWndProc chose, so it still looks
        // different from one that can be edited.
        if (control && !(GetWindowLong(control->m_hChild, GWL_STYLE) & ES_READONLY) && IsWindowEnabled(hwnd)) {
          SetTextColor(reinterpret_cast<HDC>(wParam), control->GetTextColor());
          SetBkColor(reinterpret_cast<HDC>(wParam), control->GetBackColor());
        }
        return answer;
      }
      case WM_SIZE: {
        if (!control) return DefWndProc(hwnd, uMsg, wParam, lParam);
        const int width = LOWORD(lParam), height = HIWORD(lParam);
        if (control->m_hSpin) {
          RECT spin;
          GetClientRect(control->m_hSpin, &spin);
          // The box runs 2 pixels under the spin: with a width of 100 and a spin of 16 the box is
          // 86 wide and the spin starts at 84.
          MoveWindow(control->m_hChild, 0, 0, width - spin.right + 2, height, TRUE);
          MoveWindow(control->m_hSpin, width - spin.right, 0, spin.right, height, TRUE);
        }
        if (control->m_bCombo && control->m_hSlider) {
          // The first size only records the width, since WM_CREATE places the parts for it. Later
          // a change of width moves the button: at 120 with a button of 19 it goes to 103.
          if (control->m_lLastWidth == 0) {
            control->m_lLastWidth = width;
          } else if (width != control->m_lLastWidth) {
            SDKPrintGeneral("SDKEdit.WM_SIZE(0x%x, %d, %d", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)), width,
                            height);
            RECT button;
            GetClientRect(control->m_hSlider, &button);
            MoveWindow(control->m_hSlider, width - button.right + 2, 0, button.right, button.bottom, TRUE);
            control->m_lLastWidth = width;
            return DefWndProc(hwnd, uMsg, wParam, MAKELPARAM(width - button.right, height));
          }
        }
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      }
      case WM_CLOSE:
        // The default handling of WM_CLOSE destroys the window, so the message ends here and the
        // box stays.
        return 0;
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}

// ---- SDKEditSliderC ----

bool SDKEditSliderC::ParseProperties(const char* pszText) {
  // Reads the thumb length from the "thumb" property or, in the older form, from a block such as
  // "combo:20". The result has the same meaning as in SDKEditC.
  if (SDKCustCtrlC::ParseProperties(pszText)) {
    if (const char* thumb = GetProperty("thumb")) m_lThumb = std::atoi(thumb);
    return true;
  }
  if (const char* combo = FindProperty(pszText, "combo", 0, ',')) {
    if (const char* colon = std::strchr(combo, ':')) m_lThumb = std::atoi(colon + 1);
  }
  return false;
}

void SDKEditSliderC::Update() {
  if (!m_pTag) return;
  try {
    const bool settable = m_pTag->IsSettable();
    if (settable) {
      ShowWindow(m_hChild, SW_SHOW);
      const bool enabled = IsTagEnabled();
      EnableWindow(m_hChild, enabled);
      EnableWindow(GetWrapper(), enabled);
    } else {
      EnableWindow(m_hChild, FALSE);
      ShowWindow(m_hChild, SW_HIDE);
    }
    ShowRelatedItems(settable);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

// Opens the slider right below the edit box and as wide as it. WS_POPUP selects the drop-down form
// in SDKHSlider and makes the position count from the screen, hence GetWindowRect. A thumb of 20
// and an edge of 2 give a height of 20 + 8 + 1 = 29.
void SDKEditSliderC::OnPush() {
  RECT owner;
  GetWindowRect(m_hOwner, &owner);
  const int edge = GetSystemMetrics(SM_CXEDGE);
  m_hPopup = CreateWindowEx(WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE, "SDKHSlider", m_szText,
                            WS_POPUP | WS_VISIBLE | TBS_BOTH | TBS_NOTICKS, owner.left, owner.bottom,
                            owner.right - owner.left, m_lThumb + 4 * edge + 1, GetWrapper(), nullptr, m_hInstance, nullptr);
  // The slider window passes this message on to the trackbar inside it.
  if (m_hPopup) SendMessage(m_hPopup, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(m_lThumb), 0);
}

LRESULT SDKEditSliderC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKEditSliderC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = SDKNew<SDKEditSliderC>();
        if (!control) return -1;
        control->m_hInstance = create->hInstance;
        control->m_hOwner = create->hwndParent;
        // Copied because OnPush needs the text long after the creation data has gone; it becomes
        // the name of the slider popup.
        SDKCopyText(control->m_szText, create->lpszName, sizeof(control->m_szText));
        control->ParseProperties(control->m_szText);
        control->m_hChild = CreateWindowEx(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, create->cx,
                                           create->cy, hwnd, nullptr, create->hInstance, nullptr);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        if (DefWndProc(hwnd, uMsg, wParam, lParam) < 0) return -1;
        control->m_bFirstUpdate = 1;
        return 0;
      }
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item) return 0;
        const int edge = GetSystemMetrics(SM_CXEDGE);
        RECT r = item->rcItem;
        // The left side is left out, so the button joins the edit box without a line between them.
        DrawEdge(item->hDC, &r, EDGE_SUNKEN, BF_TOP | BF_RIGHT | BF_BOTTOM);
        RECT arrow{r.left, r.top, r.right - edge, r.bottom - 2 * edge};
        DrawFrameControl(item->hDC, &arrow, DFC_SCROLL,
                         DFCS_SCROLLCOMBOBOX | ((item->itemState & ODS_SELECTED) ? DFCS_PUSHED | DFCS_FLAT : 0) |
                             ((item->itemState & ODS_DISABLED) ? DFCS_INACTIVE : 0));
        return 0;
      }
      case WM_COMMAND:
        // BN_CLICKED is 0, so the bare WM_COMMAND that the edit box sends for Alt+Down counts as a
        // push too.
        if (control && HIWORD(wParam) == BN_CLICKED) control->OnPush();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
