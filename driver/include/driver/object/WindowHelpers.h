// Window selection: per-window settings are reached by selecting a window through the Window
// setting (0 the common settings, 1..n the front windows, -1..-m the back ones). WindowGuard
// lets code look at other windows and puts the Window setting back when its scope ends, also
// when the scope ends by an exception.
#pragma once

#include <cstdint>

#include "kit/tags/SDKRatC.h"

class SDKDriverC;

class WindowGuard {
 public:
  // Remembers the current window.
  explicit WindowGuard(SDKDriverC& driver);
  // Remembers the current window and selects window n.
  WindowGuard(SDKDriverC& driver, int32_t n);
  ~WindowGuard();
  WindowGuard(const WindowGuard&) = delete;
  WindowGuard& operator=(const WindowGuard&) = delete;

  // Selects window n; answers the Window value after it.
  int32_t Select(int32_t n);
  // The Window value now.
  int32_t Current() const;
  // The Window value when the guard was made.
  int32_t Saved() const { return m_lSaved; }

 private:
  SDKDriverC& m_Driver;
  int32_t m_lSaved;
};

// The largest resolutions over every window the scanner can have.
struct ResolutionLimits {
  int32_t lXResolution = 0;  // truncated
  int32_t lYResolution = 0;
  int32_t lXNumerator = 0;
  int32_t lXDenominator = 1;
  int32_t lYNumerator = 0;
  int32_t lYDenominator = 1;
};

namespace km::driver {
// Slots of the per-window flags: front windows 1..n at 0..n-1, then back windows -1..-m.
inline constexpr int32_t kWindowSlots = 50;
}  // namespace km::driver
