// SDKTimerC ("SDKTimer"): an invisible control that polls the scanner's panel while a dialog is
// open. Its text is the period in milliseconds ("1000"). Every period it reads the panel
// (SDKDriverBaseC::ScanReadPanel, on the dialog's thread as the driver's working thread) and
// refreshes every control; while a scan runs or the DisableTimer setting (0x1600) is on it ticks
// every 10 s without polling. A tick first restores the period after such a slow spell. Every
// timer control of the process, whatever its dialog or driver, shares whether a poll runs,
// whether the slow period is in force and whether a poll's error box is open
// (SDKControlsShared).
//
// SDKAnimateC ("SDKAnimate"): holds an animation window ("ZonAnimateCtrlNew") with an empty frame
// list; its text binds no tag.
#pragma once

#include "kit/controls/SDKCustCtrlC.h"

inline constexpr UINT SDK_TIMER_SLOW_PERIOD = 10000;
inline constexpr uint16_t SDK_TAG_DISABLE_TIMER = 0x1600;

class SDKTimerC : public SDKCustCtrlC {
 public:
  void Update() override {}
  void ParseText(const char* pszText) override;
  // One tick of the timer of the wrapper window.
  void Poll(HWND hwnd);

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  int32_t m_lPeriod = 0;
};

class SDKAnimateC : public SDKCustCtrlC {
 public:
  void Update() override;
  void ParseText(const char*) override {}

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  int32_t m_lFrameCount = 0;
  const void* m_apFrames[1] = {nullptr};
};
