// SDKHScrollC: the horizontal scroll bar over a tag's choices.
#include "kit/controls/SDKHScrollC.h"

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/scrollbar.h"

namespace {
int32_t HScrollChoiceCount(SDKTagBaseC* tag) {
  SDKChoiceHolderC holder;
  tag->GetChoice(holder);
  return holder->GetCount();
}
}  // namespace

void SDKHScrollC::Register() { RegisterControlClass("SDKHScroll", WndProc, COLOR_MENU + 1); }
void SDKHScrollC::Unregister() { UnregisterControlClass("SDKHScroll"); }

bool SDKHScrollC::ParseProperties(const char* pszText) {
  if (!SDKCustCtrlC::ParseProperties(pszText)) return false;
  if (const char* colour = GetProperty("scrollcolor")) m_crScrollColor = ParseColor(colour);
  return true;
}

void SDKHScrollC::OnScroll(int iCode, int iThumb) {
  const int32_t count = HScrollChoiceCount(m_pTag);
  const int32_t current = FindValueIndex(m_dwMask);
  if (current < 0) return;
  const int32_t page = count / 10 > 1 ? count / 10 : 1;
  int32_t next = current;
  switch (iCode) {
    case SB_LINELEFT: next = current - 1; break;
    case SB_LINERIGHT: next = current + 1; break;
    case SB_PAGELEFT: next = current - page; break;
    case SB_PAGERIGHT: next = current + page; break;
    case SB_LEFT: next = 0; break;
    case SB_RIGHT: next = count; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = iThumb; break;
  }
  if (next > count - 1) next = count - 1;
  if (next < 0) next = 0;
  if (next == current && iCode != SB_THUMBPOSITION) return;
  if (iCode != SB_THUMBTRACK) SetScrollPos(m_hChild, SB_CTL, next, TRUE);
  try {
    char text[64] = "";
    SDKCopyText(text, m_pTag->GetChoiceText(next, m_dwMask), sizeof(text));
    m_pTag->SetText(text, m_dwMask);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, HostResultOf(code));
  }
  m_pDriver->UpdateControls(0);
}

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
      const int32_t count = HScrollChoiceCount(m_pTag);
      ShowBoth(true);
      if (count < 2) {
        if (IsWindowEnabled(m_hChild)) EnableWindow(wrapper, FALSE);
        ShowRelatedItems(true);
        return;
      }
      int32_t current = FindValueIndex(m_dwMask);
      if (IsTagEnabled()) {
        if (!IsWindowEnabled(m_hChild)) {
          // The wrapper may have stayed enabled while the bar was disabled (a scan): the bar too.
          EnableWindow(wrapper, TRUE);
          EnableWindow(m_hChild, TRUE);
          EnableScrollBar(m_hChild, SB_CTL, ESB_ENABLE_BOTH);
        }
        int low = 0, high = 0;
        GetScrollRange(m_hChild, SB_CTL, &low, &high);
        if (low != 0 || high != count - 1) SetScrollRange(m_hChild, SB_CTL, 0, count - 1, FALSE);
        if (current < 0) current = 0;
        if (GetScrollPos(m_hChild, SB_CTL) != current) SetScrollPos(m_hChild, SB_CTL, current, TRUE);
      } else if (IsWindowEnabled(m_hChild)) {
        SetScrollRange(m_hChild, SB_CTL, 0, 0, TRUE);
        EnableScrollBar(m_hChild, SB_CTL, ESB_DISABLE_BOTH);
        EnableWindow(m_hChild, FALSE);
      }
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
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = SDKNew<SDKHScrollC>();
        if (!control) return -1;
        control->ParseProperties(create->lpszName);
        control->m_hChild = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, create->cx,
                                           create->cy, hwnd, nullptr, create->hInstance, nullptr);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer < 0) return -1;
        EnableWindow(hwnd, control->m_pTag && HScrollChoiceCount(control->m_pTag) > 1);
        return answer;
      }
      case WM_HSCROLL:
        if (!control || !control->m_pTag) return -1;
        control->OnScroll(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
        return 0;
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC: {
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (control && control->m_crScrollColor < 0xFF000000) SetBkColor(reinterpret_cast<HDC>(wParam), control->m_crScrollColor);
        return answer;
      }
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
