// SDKScrollBarC: the steps, the refresh and the colour the scroll bar controls share.
#include "kit/controls/SDKScrollBarC.h"

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/scrollbar.h"

// Ties a scroll bar to a tag with a list of choices, where the bar's position is the index of the
// current choice. ScrollTo turns a scroll code into a new index, writes that choice's text to the
// tag and refreshes the controls. FollowTag goes the other way and moves the bar to the tag's
// value, while EmptyBar disables a bar with nothing to choose. CreateBar builds the child and
// stores the control in the wrapper window.
bool SDKScrollBarC::ParseProperties(const char* pszText) {
  if (!SDKCustCtrlC::ParseProperties(pszText)) return false;
  if (const char* colour = GetProperty("scrollcolor")) m_crScrollColor = ParseColor(colour);
  return true;
}

void SDKScrollBarC::ScrollTo(int iCode, int iThumb, bool bShowFailure) {
  const int32_t count = ChoiceCount();
  const int32_t current = FindValueIndex(m_dwMask);
  // A value that is not among the choices gives no index to step from.
  if (current < 0) return;
  // A page is a tenth of the choices but at least one: 35 choices give 3, 15 give 1.
  const int32_t page = count / 10 > 1 ? count / 10 : 1;
  int32_t next = current;
  switch (iCode) {  // the vertical codes have the same numbers
    case SB_LINELEFT: next = current - 1; break;
    case SB_LINERIGHT: next = current + 1; break;
    case SB_PAGELEFT: next = current - page; break;
    case SB_PAGERIGHT: next = current + page; break;
    case SB_LEFT: next = 0; break;
    case SB_RIGHT: next = count; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = iThumb; break;
  }
  // From index 23 of 25 a page of 2 gives 25, which becomes 24; SB_RIGHT relies on this limit too.
  // The lower limit comes second, so the index cannot end up negative.
  if (next > count - 1) next = count - 1;
  if (next < 0) next = 0;
  // The end of a drag goes on even at an unchanged index. Tracking has already written the tag but
  // has not set the bar's position, and without SetScrollPos the thumb would spring back.
  if (next == current && iCode != SB_THUMBPOSITION) return;
  if (iCode != SB_THUMBTRACK) SetScrollPos(m_hChild, SB_CTL, next, TRUE);
  // The local copy stays valid whatever SetText does to the tag's own text.
  char text[64] = "";
  SDKCopyText(text, m_pTag->GetChoiceText(next, m_dwMask), sizeof(text));
  // Either the failure is shown here and the refresh below still runs, or the code goes up to the
  // caller and the refresh is skipped.
  if (bShowFailure) {
    try {
      m_pTag->SetText(text, m_dwMask);
    } catch (int32_t code) {
      SDKShowErrorBox(m_pDriver, HostResultOf(code));
    }
  } else {
    m_pTag->SetText(text, m_dwMask);
  }
  m_pDriver->UpdateControls(0);
}

void SDKScrollBarC::FollowTag(int32_t iCount, bool bTracking) {
  if (!IsWindowEnabled(m_hChild)) {
    // The wrapper may have stayed enabled while the bar was disabled (a scan): the bar too.
    EnableWindow(GetWrapper(), TRUE);
    EnableWindow(m_hChild, TRUE);
    EnableScrollBar(m_hChild, SB_CTL, ESB_ENABLE_BOTH);
  }
  int low = 0, high = 0;
  GetScrollRange(m_hChild, SB_CTL, &low, &high);
  if (low != 0 || high != iCount - 1) SetScrollRange(m_hChild, SB_CTL, 0, iCount - 1, FALSE);
  int32_t current = FindValueIndex(m_dwMask);
  // An unknown value puts the thumb at the first choice.
  if (current < 0) current = 0;
  if (GetScrollPos(m_hChild, SB_CTL) == current) return;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
  // During a drag the stored position is still the old one, so the tracked position is compared;
  // if it already matches, the thumb is left to the mouse.
  if (bTracking && GetScrollInfo(m_hChild, SB_CTL, &info) && info.nTrackPos == current) return;
  SetScrollPos(m_hChild, SB_CTL, current, TRUE);
}

void SDKScrollBarC::EmptyBar() {
  // A disabled bar has been emptied already. FollowTag tests the same state to undo this.
  if (!IsWindowEnabled(m_hChild)) return;
  SetScrollRange(m_hChild, SB_CTL, 0, 0, TRUE);
  EnableScrollBar(m_hChild, SB_CTL, ESB_DISABLE_BOTH);
  EnableWindow(m_hChild, FALSE);
}

LRESULT SDKScrollBarC::CreateBar(SDKScrollBarC* pControl, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                 DWORD dwStyle) {
  const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
  pControl->ParseProperties(create->lpszName);
  pControl->m_hChild = CreateWindowEx(0, "SCROLLBAR", "", dwStyle, 0, 0, create->cx, create->cy, hwnd, nullptr,
                                      create->hInstance, nullptr);
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pControl));
  const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
  if (answer < 0) return -1;
  // One choice leaves nothing to scroll to, so the wrapper needs at least two to be enabled.
  EnableWindow(hwnd, pControl->m_pTag && pControl->ChoiceCount() > 1);
  return answer;
}

LRESULT SDKScrollBarC::AnswerScrollColour(SDKScrollBarC* pControl, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
  // A COLORREF has a zero top byte, so values from 0xFF000000 up are no colour and are skipped.
  // Set after DefWndProc, so that nothing done there replaces it.
  if (pControl && pControl->m_crScrollColor < 0xFF000000) SetBkColor(reinterpret_cast<HDC>(wParam), pControl->m_crScrollColor);
  return answer;
}
