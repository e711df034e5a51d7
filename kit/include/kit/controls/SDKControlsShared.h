// What the kit's controls keep once for the whole process: one set shared by every control of
// every dialog of every driver instance, as the controls are one family whatever dialog or driver
// they serve. The dialogs run on the thread that shows them (the host's); the values are atomics
// so that a control reached from another thread still reads a whole value.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/types.h"

struct SDKControlsSharedC {
  // Combo box: the user typed into an editable combo box since it took the focus; a resize of a
  // combo box is under way (its own WM_SIZE answers 0 meanwhile).
  std::atomic<bool> bComboEdited{false};
  std::atomic<bool> bComboSizing{false};
  // Edit box: typed into since the last commit; Alt is down in an edit box.
  std::atomic<bool> bEditChanged{false};
  std::atomic<bool> bEditAltDown{false};
  // Slider: the tick counts of the last accepted page-left and page-right step of any slider
  // (each counts once a step was taken), and whether Alt is down in a drop-down slider.
  std::atomic<DWORD> dwSliderPageUpTick{0};
  std::atomic<DWORD> dwSliderPageDownTick{0};
  std::atomic<bool> bSliderPageUpTaken{false};
  std::atomic<bool> bSliderPageDownTaken{false};
  std::atomic<bool> bSliderAltDown{false};
  // Check list: an edit box of a page is being committed before a list's selection moves.
  std::atomic<bool> bCheckListCommitting{false};
  // Timer controls: a poll runs, the slow period is in force, a poll's error box is open.
  std::atomic<bool> bTimerBusy{false};
  std::atomic<bool> bTimerSlowMode{false};
  std::atomic<bool> bTimerErrorBoxOpen{false};
  // Icon: the transparent choice, carried from an icon's WM_NCCREATE to its WM_CREATE.
  std::atomic<bool> bIconTransparent{false};
};

SDKControlsSharedC& SDKControlsShared();

// For tests: the controls' shared values as the library's load leaves them, and the common
// controls' version read again at its next use.
void SDKResetControlsShared();
