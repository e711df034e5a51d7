// SDKVScrollC: the vertical scroll bar over a tag's choices.
#include "kit/controls/SDKVScrollC.h"

#include "kit/base/SDKErrors.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/scrollbar.h"

// Drives a vertical scroll bar that picks one of a tag's choices, with the tag holding the value.
// Update carries the tag's state to the bar: hidden when it can't be set, otherwise following the
// tag or empty. WndProc carries the other direction, turning scroll messages into ScrollTo calls
// on the control stored in the window's user data. Both catch int32_t codes and show them in an
// error box, so those codes don't leave either method.
void SDKVScrollC::Register() { RegisterControlClass("SDKVScroll", WndProc, COLOR_MENU + 1); }
void SDKVScrollC::Unregister() { UnregisterControlClass("SDKVScroll"); }

void SDKVScrollC::Update() {
  if (!m_pTag) return;
  RefreshColors();
  HWND wrapper = GetWrapper();
  m_pTag->SetDialogWindow(GetParent(wrapper));
  try {
    if (!m_pTag->IsSettable()) {
      EnableWindow(m_hChild, FALSE);
      ShowWindow(m_hChild, SW_HIDE);
      ShowRelatedItems(false);
      return;
    }
    const int32_t count = ChoiceCount();
    ShowWindow(m_hChild, SW_SHOW);
    if (count < 2) {
      EnableWindow(wrapper, FALSE);
      return;
    }
    if (IsTagEnabled())
      FollowTag(count, true);
    else
      EmptyBar();
    ShowRelatedItems(true);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

LRESULT SDKVScrollC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKVScrollC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE:
        control = SDKNew<SDKVScrollC>();
        // Returning -1 from WM_CREATE makes Windows abandon the window's creation.
        if (!control) return -1;
        return CreateBar(control, hwnd, uMsg, wParam, lParam, WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_VERT);
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
        return AnswerScrollColour(control, hwnd, uMsg, wParam, lParam);
      case WM_VSCROLL:
        if (!control || !control->m_pTag) return -1;
        // The low word is the scroll request and the high word the thumb position. The cast to
        // SHORT keeps the sign, so 0xFFFF arrives as -1, not 65535.
        control->ScrollTo(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)), false);
        return 0;
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
