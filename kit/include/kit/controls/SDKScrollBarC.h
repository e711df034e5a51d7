// SDKScrollBarC: what the two scroll bar controls share (SDKHScrollC, SDKVScrollC): position k
// of the bar stands for entry k of the tag's choice, a step writes the entry's text, a refresh
// puts the bar on the tag's entry, and the property "scrollcolor" colours the bar.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKScrollBarC : public SDKCustCtrlC {
 public:
  // The base's properties, then "scrollcolor".
  bool ParseProperties(const char* pszText) override;

  COLORREF m_crScrollColor = 0xFFFFFFFF;  // none

 protected:
  // A scroll request (code, thumb position): lines move one entry, pages a tenth of the choice
  // (at least one), the ends and the thumb go where they say; the bar moves (unless the thumb
  // is being dragged) and the entry is written when the position changed or the thumb was let
  // go. A failed write is shown in the host's form when bShowFailure, else thrown on (then
  // nothing is refreshed).
  void ScrollTo(int iCode, int iThumb, bool bShowFailure);
  // The refresh of an enabled bar over count entries: arrows enabled, the range 0..count-1 and
  // the tag's position (left alone, with bTracking, while the thumb is dragged onto it).
  void FollowTag(int32_t iCount, bool bTracking);
  // The refresh of a disabled bar: an empty range, no arrows.
  void EmptyBar();
  // Creates the bar (SB_CTL with the style given) and binds the tag, for WM_CREATE.
  static LRESULT CreateBar(SDKScrollBarC* pControl, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, DWORD dwStyle);
  // The answer of WM_CTLCOLORSCROLLBAR and WM_CTLCOLORSTATIC: the scroll colour as background.
  static LRESULT AnswerScrollColour(SDKScrollBarC* pControl, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};
