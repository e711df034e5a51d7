// SDKVScrollC: the vertical scroll bar over a tag's choices.
#include "kit/controls/SDKVScrollC.h"

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/scrollbar.h"

namespace {
int32_t VScrollChoiceCount(SDKTagBaseC* tag) {
  SDKChoiceHolderC holder;
  tag->GetChoice(holder);
  return holder->GetCount();
}
}  // namespace

void SDKVScrollC::Register() { RegisterControlClass("SDKVScroll", WndProc, COLOR_MENU + 1); }
void SDKVScrollC::Unregister() { UnregisterControlClass("SDKVScroll"); }

bool SDKVScrollC::ParseProperties(const char* pszText) {
  if (!SDKCustCtrlC::ParseProperties(pszText)) return false;
  if (const char* colour = GetProperty("scrollcolor")) m_crScrollColor = ParseColor(colour);
  return true;
}

LRESULT SDKVScrollC::OnScroll(int iCode, int iThumb) {
  if (!m_pTag) return -1;
  const int32_t count = VScrollChoiceCount(m_pTag);
  const int32_t current = FindValueIndex(m_dwMask);
  if (current < 0) return 0;
  const int32_t page = count / 10 > 1 ? count / 10 : 1;
  int32_t next = current;
  switch (iCode) {
    case SB_LINEUP: next = current - 1; break;
    case SB_LINEDOWN: next = current + 1; break;
    case SB_PAGEUP: next = current - page; break;
    case SB_PAGEDOWN: next = current + page; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = count; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = iThumb; break;
  }
  if (next > count - 1) next = count - 1;
  if (next < 0) next = 0;
  if (next == current && iCode != SB_THUMBPOSITION) return 0;
  if (iCode != SB_THUMBTRACK) SetScrollPos(m_hChild, SB_CTL, next, TRUE);
  char text[64] = "";
  SDKCopyText(text, m_pTag->GetChoiceText(next, m_dwMask), sizeof(text));
  m_pTag->SetText(text, m_dwMask);  // a failure goes to the class procedure: no refresh then
  m_pDriver->UpdateControls(0);
  return 0;
}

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
    const int32_t count = VScrollChoiceCount(m_pTag);
    ShowWindow(m_hChild, SW_SHOW);
    if (count < 2) {
      EnableWindow(wrapper, FALSE);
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
      if (GetScrollPos(m_hChild, SB_CTL) != current) {
        // While the thumb is dragged to the tag's entry it is left where it is.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
        if (GetScrollInfo(m_hChild, SB_CTL, &info)) {
          if (info.nTrackPos != current) SetScrollPos(m_hChild, SB_CTL, current, TRUE);
        } else {
          SetScrollPos(m_hChild, SB_CTL, current, TRUE);
        }
      }
    } else if (IsWindowEnabled(m_hChild)) {
      SetScrollRange(m_hChild, SB_CTL, 0, 0, TRUE);
      EnableScrollBar(m_hChild, SB_CTL, ESB_DISABLE_BOTH);
      EnableWindow(m_hChild, FALSE);
    }
    ShowRelatedItems(true);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

LRESULT SDKVScrollC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKVScrollC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = SDKNew<SDKVScrollC>();
        if (!control) return -1;
        control->ParseProperties(create->lpszName);
        control->m_hChild = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_VERT, 0, 0,
                                           create->cx, create->cy, hwnd, nullptr, create->hInstance, nullptr);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer < 0) return -1;
        EnableWindow(hwnd, control->m_pTag && VScrollChoiceCount(control->m_pTag) > 1);
        return answer;
      }
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC: {
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (control && control->m_crScrollColor < 0xFF000000) SetBkColor(reinterpret_cast<HDC>(wParam), control->m_crScrollColor);
        return answer;
      }
      case WM_VSCROLL:
        return control ? control->OnScroll(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam))) : -1;
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
