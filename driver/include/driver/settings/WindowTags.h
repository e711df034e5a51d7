// The scan-window settings of the model:
//   - Window (0x69A) selects the window that per-window settings read and write: 0 the common
//     values, 1 .. n the front windows, -1 .. -m the back windows (n and m the private record's
//     largest counts). Selecting a window also selects its main settings area (SubWindow 0).
//   - WindowCountFront (0x6AC) and WindowCountBack (0x6AB): how many windows a side scans, 1 up
//     to the side's largest count. The host reads and sets them through the pre-dispatch
//     (GetEffectiveCount, SetFromHost): while the model fixes the counts the host reads 1 and
//     its sets change nothing, and windows set to page-type detection count as one image.
//   - SubWindow (0x6AD) selects a settings area inside the window: only the main area, 0, here;
//     SubWindowCount (0x6AF) counts the areas beyond it, one value per window.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/stdtags/WindowTags.h"

class WindowC : public PelmoTagC<WindowBaseC, TagMember::Window> {
 public:
  // From -m to n in steps of 1, default 0, while the model defines scan windows (bit 0x80 of
  // definition 11100, or more than one front window); else only 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // One blank for every value.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // The checked read, worked out directly from the stored value and the choice's bounds: the
  // selected window is read around nearly every per-window read, and the kit's general read (the
  // read memo, the choice object) costs more than the answer. Where the host changed the choice,
  // the kit's read.
  int32_t GetLongCheck(int32_t index, bool bForce) override;
  // The checked set: Window is always available and kept once for every window, so the check is
  // the store itself, and selecting a window sets SubWindow to its main area.
  void SetLongCheck(int32_t index, int32_t lValue) override;
};

class WindowCountFrontC : public PelmoTagC<WindowCountFrontBaseC, TagMember::WindowCountFront> {
 public:
  // 1 .. the side's largest count, default 1.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The count the host asked for becomes 1, then the kit's default.
  void SetDefault() override;
  // Logged, then stored.
  void SetLong(int32_t index, int32_t lValue) override;
  // 2 while page-type detection is on in the selected window, else the stored value.
  int32_t GetLong(int32_t index) override;
  // The host's set: nothing while the counts are fixed; a count within the choice becomes the
  // requested count; then the set.
  void SetFromHost(int32_t index, int32_t lValue);
  // What the host reads: 1 while the counts are fixed; else the windows 1 .. last, those with
  // page-type detection counted once, but no more than the requested count.
  int32_t GetEffectiveCount();
  int32_t GetRequestedCount() const { return m_lRequested; }

 private:
  int32_t m_lRequested = 1;
};

class WindowCountBackC : public PelmoTagC<WindowCountBackBaseC, TagMember::WindowCountBack> {
 public:
  // As WindowCountFrontC, over the back windows -1 .. -last.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetDefault() override;
  void SetLong(int32_t index, int32_t lValue) override;
  int32_t GetLong(int32_t index) override;
  void SetFromHost(int32_t index, int32_t lValue);
  int32_t GetEffectiveCount();
  int32_t GetRequestedCount() const { return m_lRequested; }

 private:
  int32_t m_lRequested = 1;
};

class SubWindowC : public PelmoTagC<SubWindowBaseC, TagMember::SubWindow> {};

class SubWindowCountC : public PelmoTagC<SubWindowCountBaseC, TagMember::SubWindowCount> {};

// Bit of definition 11100 (km::driver::kDefFeatureBits): the model defines scan windows.
inline constexpr int32_t kFeatureScanWindows = 0x80;

using WindowDrvC = PelmoTagDrvC<WindowC>;
using WindowCountFrontDrvC = PelmoTagDrvC<WindowCountFrontC>;
using WindowCountBackDrvC = PelmoTagDrvC<WindowCountBackC>;
using SubWindowDrvC = PelmoTagDrvC<SubWindowC>;
using SubWindowCountDrvC = PelmoTagDrvC<SubWindowCountC>;
