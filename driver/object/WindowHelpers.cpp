// Window selection helpers of the driver: the scoped Window guard, window counts, the per-window
// flag slots, and the questions folded over every window.
#include "driver/object/WindowHelpers.h"

#include <algorithm>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/ScanAreaSettings.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"

// ---- WindowGuard ----

WindowGuard::WindowGuard(SDKDriverC& driver) : m_Driver(driver), m_lSaved(driver.GetWindowValue()) {}

WindowGuard::WindowGuard(SDKDriverC& driver, int32_t n) : WindowGuard(driver) { Select(n); }

WindowGuard::~WindowGuard() {
  try {
    m_Driver.SelectWindowValue(m_lSaved);
  } catch (int32_t) {
    // The saved value was a valid window when it was read; a refusal now leaves it as it is.
  }
}

int32_t WindowGuard::Select(int32_t n) {
  m_Driver.SelectWindowValue(n);
  return m_Driver.GetWindowValue();
}

int32_t WindowGuard::Current() const { return m_Driver.GetWindowValue(); }

// ---- Window counts ----

int32_t SDKDriverC::GetWindowValue() { return SettingLong(TagMember::Window); }

void SDKDriverC::SelectWindowValue(int32_t lWindow) { SetSettingLong(TagMember::Window, lWindow); }

bool SDKDriverC::HasMultipleWindows() {
  return SettingLong(TagMember::WindowCountFront) > 1 || SettingLong(TagMember::WindowCountBack) > 1;
}

bool SDKDriverC::IsMultiWindow() { return pM->m_nWindowCountFrontMax > 1 || pM->m_nWindowCountBackMax > 1; }

// The counts in use, not the settings: with page-type detection on the settings read 2 while a
// model whose counts are fixed scans one window a side.
int32_t SDKDriverC::EffectiveWindowCountFront() {
  return std::max<int32_t>(1, Tags().WindowCountFront.GetEffectiveCount());
}

int32_t SDKDriverC::EffectiveWindowCountBack() {
  return std::max<int32_t>(1, Tags().WindowCountBack.GetEffectiveCount());
}

int32_t SDKDriverC::DivideByWindowCount(int32_t lCount, bool bIncludeBack) {
  if (lCount == 0) return 0;
  int64_t windows = EffectiveWindowCountFront();
  if (bIncludeBack) windows += EffectiveWindowCountBack();
  const int64_t quotient = (static_cast<int64_t>(lCount) + windows - 1) / windows;
  return quotient == 0 ? 1 : static_cast<int32_t>(quotient);
}

BYTE SDKDriverC::GetReSamplingAutoSizeOnly(int32_t lWindow) {
  int32_t w = lWindow;
  if (w == 0) {
    w = GetWindowValue();
    if (w == 0) w = 1;
  }
  const bool frontSide = pM->m_bFrontSide != 0;
  const bool reverse = SettingLong(TagMember::ReverseScanType) != 0;
  if (SettingLong(TagMember::TagBlankSkip) != 0 && frontSide == reverse) w = -w;
  const int64_t slot = w >= 1 ? static_cast<int64_t>(w) - 1
                              : -static_cast<int64_t>(w) + SettingLong(TagMember::WindowCountFront) - 1;
  if (slot < 0 || slot >= km::driver::kWindowSlots) {
    WriteLog("GetReSamplingAutoSizeOnly is called with incorrect index");
    return 0;
  }
  const BYTE value = pM->m_bMulti_ReSamplingAutoSizeOnly[slot];
  if (value > 1) LogPrintf("pM->m_bMulti_ReSamplingAutoSizeOnly[%d] is not initialized.", static_cast<int>(slot));
  return value;
}

bool SDKDriverC::HasTextEnhancedMode2() {
  WindowGuard guard(*this);
  const int32_t first = pM->m_bDuplex ? -SettingLong(TagMember::WindowCountBack) : 0;
  const int32_t last = SettingLong(TagMember::WindowCountFront);
  bool found = false;
  for (int32_t w = first; w <= last && !found; ++w) {
    guard.Select(w);
    found = SettingLong(TagMember::FilterTextEnhancedEx) != 0 && SettingLong(TagMember::FilterTextEnhancedMode) == 2;
  }
  return found;
}

bool SDKDriverC::GetResolutionLimits(ResolutionLimits* pOut) {
  WindowGuard guard(*this);
  const int32_t first = -SettingChoiceLast(TagMember::WindowCountBack).ToLong();
  const int32_t last = SettingChoiceLast(TagMember::WindowCountFront).ToLong();
  SDKRatC maxX(0), maxY(0);
  for (int32_t w = first; w <= last; ++w) {
    guard.Select(w);
    const SDKRatC x = SettingRational(TagMember::XResolution);
    const SDKRatC y = SettingRational(TagMember::YResolution);
    if (x > maxX) maxX = x;
    if (y > maxY) maxY = y;
  }
  if (pOut) {
    pOut->lXResolution = maxX.ToLong();
    pOut->lYResolution = maxY.ToLong();
    pOut->lXNumerator = maxX.GetNumerator();
    pOut->lXDenominator = maxX.GetDenominator();
    pOut->lYNumerator = maxY.GetNumerator();
    pOut->lYDenominator = maxY.GetDenominator();
  }
  return true;
}

void SDKDriverC::ResetWindowsLeft() {
  if (SettingLong(TagMember::ScanAhead) != 0) {
    pM->m_nWindowsLeft = -1;
  } else if (SettingLong(TagMember::ScanType) == 4) {
    pM->m_nWindowsLeft = SettingLong(TagMember::WindowCountFront) + SettingLong(TagMember::WindowCountBack);
  } else {
    pM->m_nWindowsLeft = SettingLong(TagMember::WindowCountFront);
  }
}

bool SDKDriverC::CountDeliveredWindow() {
  // -1 stands for no limit and stays.
  if (pM->m_nWindowsLeft > 0) --pM->m_nWindowsLeft;
  return pM->m_nWindowsLeft == 0;
}

// ---- Settings reads ----

SDKRatC SDKDriverC::SettingRational(TagMember member) {
  SDKTagBaseC* pTag = SettingTag(member);
  return pTag ? pTag->GetRational(0) : SDKRatC(0);
}

SDKRatC SDKDriverC::SettingScanValue(TagMember member) {
  auto* pArea = dynamic_cast<AreaScanValueC*>(SettingTag(member));
  return pArea ? pArea->GetScanValue(0) : SDKRatC(0);
}

SDKRatC SDKDriverC::SettingChoiceLast(TagMember member) {
  SDKTagBaseC* pTag = SettingTag(member);
  if (!pTag) return SDKRatC(0);
  try {
    SDKChoiceHolderC holder;
    pTag->GetChoice(holder);
    if (!holder.Get()) return SDKRatC(0);
    if (TagMemberInfoOf(member).type == TagValueType::Rational) return holder->GetRational(-2);
    return SDKRatC(static_cast<int32_t>(holder->GetLong(-2)));
  } catch (int32_t) {
    // Choices that hold no last value (any value, or none) give no limit.
    return SDKRatC(0);
  }
}
