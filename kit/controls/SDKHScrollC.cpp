// SDKHScrollC: the horizontal scroll bar over a tag's choices.
#include "kit/controls/SDKHScrollC.h"

#include "kit/base/SDKErrors.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/scrollbar.h"

// Lets the user pick one of a tag's choices with a horizontal scroll bar. WndProc creates the
// object and its bar, then turns WM_HSCROLL into ScrollTo calls. In the other direction Update
// shows, enables or empties the bar according to the tag's state and count of choices.
void SDKHScrollC::Register() { RegisterControlClass("SDKHScroll", WndProc, COLOR_MENU + 1); }
void SDKHScrollC::Unregister() { UnregisterControlClass("SDKHScroll"); }

void SDKHScrollC::Update() {
  if (!m_pTag) return;
  RefreshColors();
  HWND wrapper = GetWrapper();
  m_pTag->SetDialogWindow(GetParent(wrapper));
  try {
    bool shown = true;
    if (!m_pTag->IsSettable()) {
      EnableBoth(false);
      ShowBoth(false);
      shown = false;
    } else {
      const int32_t count = ChoiceCount();
      ShowBoth(true);
      if (count < 2) {
        // With fewer than two choices there is nothing to scroll, so the bar stays visible but its
        // wrapper is disabled.
        if (IsWindowEnabled(m_hChild)) EnableWindow(wrapper, FALSE);
        ShowRelatedItems(true);
        return;
      }
      if (IsTagEnabled())
        FollowTag(count, false);
      else
        EmptyBar();
    }
    ShowRelatedItems(shown);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

LRESULT SDKHScrollC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKHScrollC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE:
        control = SDKNew<SDKHScrollC>();
        if (!control) return -1;
        return CreateBar(control, hwnd, uMsg, wParam, lParam, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
      case WM_HSCROLL:
        if (!control || !control->m_pTag) return -1;
        // The position comes as an unsigned 16-bit half; the cast gives it back its sign.
        control->ScrollTo(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)), true);
        return 0;
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
        return AnswerScrollColour(control, hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
