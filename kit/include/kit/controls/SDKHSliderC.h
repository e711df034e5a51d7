// SDKHSliderC ("SDKHSlider"): a trackbar whose positions are the entries of a tag's choice;
// moving the thumb writes the entry under it. Text: Tag[,pagesize[,ticks[,thumbsize]]] and the
// properties "label", "labelticks", "lowtext", "hightext", "ticks" ("auto", N, or "@N" for N
// intervals across), "linesize", "pagesize" (N or "ticks"), "thumbsize" and "position" ("top").
// Optionally a label row shows the end texts and labels at the ticks. Created with WS_POPUP it
// is the drop-down slider of an edit box: it holds the mouse and closes on a click outside it,
// on Tab, Enter or Esc, and on Alt+Up or Alt+Down. Page steps of held keys are taken at most once
// in 150 ms, counted across every slider of the process (SDKControlsShared).
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

class SDKHSliderC : public SDKCustCtrlC {
 public:
  ~SDKHSliderC() override;
  void Update() override;
  void ParseText(const char* pszText) override;
  bool ParseProperties(const char* pszText) override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  // The scroll request of the trackbar (code, thumb position); -1 without a tag.
  LRESULT OnScroll(int iCode, int iThumb);
  // Sends the tick spacing ("@N" works it out from the choice count and, with "pagesize"
  // "ticks", makes it the page size too).
  void SetTickFrequency();
  // The positions a page step moves.
  int32_t PageStep(int32_t iCount) const;

  int32_t m_lLineSize = 1;
  int32_t m_lPageSize = 0;   // 0: a tenth of the choices; -1: the tick spacing
  int32_t m_lTicks = 0;      // 0 none, -1 automatic, N a tick every N (or N intervals with "@")
  int32_t m_lThumbSize = 0;  // 0: the trackbar's own
  uint8_t m_bTicksAcross = 0;
  uint8_t m_bPageIsTicks = 0;
  uint8_t m_bShowLabels = 0;
  uint8_t m_bLabelTicks = 0;
  HWND m_hLowLabel = nullptr;
  HWND m_hHighLabel = nullptr;
  HWND m_hTickLabel = nullptr;
  int m_iLabelId = 0;
  HINSTANCE m_hLabelInstance = nullptr;
  SIZE m_LabelSize{0, 0};
  int32_t m_lLabelsOnTop = 0;
  char* m_pszLowText = nullptr;
  char* m_pszHighText = nullptr;
  WNDPROC m_pfnOldTrackbarProc = nullptr;

 private:
  void EnableAll(bool bEnable);
  void MakeLabelRow(const CREATESTRUCT& create);
  void MakeTickLabels();
  int32_t LabelRowHeight() const { return m_bShowLabels ? m_LabelSize.cy : 0; }
  static LRESULT DropDownProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};
