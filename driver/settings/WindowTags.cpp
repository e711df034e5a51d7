// The scan-window settings: the Window selector and the two window counts.
#include "driver/settings/WindowTags.h"

#include <algorithm>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"

namespace {

// The private record's largest window count of a side; 0 without a record.
int32_t LargestCount(PelmoTagDriverC& driver, bool bFront) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  if (!pRecord) return 0;
  return bFront ? pRecord->m_nWindowCountFrontMax : pRecord->m_nWindowCountBackMax;
}

bool CountsFixed(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord && pRecord->m_bSingleWindow != 0;
}

void WindowCountChoice(PelmoTagDriverC& driver, bool bFront, SDKChoiceHolderC& holder, CBaseChoiceManager* pManager) {
  // A record without windows still offers one.
  const int32_t lMaximum = LargestCount(driver, bFront);
  SetLongRange(holder, 1, std::max<int32_t>(lMaximum, 1), 1, 1, 1, pManager);
}

// The Window choice: true with its range lMinimum .. lMaximum (step 1, default 0) while the model
// defines scan windows or more than one front window; false for the one value 0.
bool WindowRange(PelmoTagDriverC& driver, int32_t& lMinimum, int32_t& lMaximum) {
  const int32_t lFront = LargestCount(driver, true);
  SDKDriverBaseC& kit = driver.KitBase();
  // The definition is looked up only where the front count leaves the answer open.
  if (lFront <= 1 && (km::driver::GetDefLong(kit, km::driver::kDefFeatureBits, 0) & kFeatureScanWindows) == 0) return false;
  lMinimum = -LargestCount(driver, false);
  lMaximum = lFront;
  return true;
}

bool PageTypeDetectionOn(PelmoTagDriverC& driver) { return driver.Tags().DetectPageType.GetLong(0) != 0; }

// The windows of a side in the order 1, 2, .. (front) or -1, -2, .. (back), up to the last
// value of the count's choice; windows with page-type detection count once.
int32_t CountWindowsInUse(PelmoTagDriverC& driver, SDKTagBaseC& countTag, bool bFront) {
  SDKChoiceHolderC holder;
  countTag.GetChoice(holder);
  const int32_t lLast = holder->GetLong(ZON_CHOICE_INDEX_LAST);
  WindowGuard guard(driver.ModelDriver());
  int32_t lCount = 0;
  bool bDetectionCounted = false;
  for (int32_t i = 1; i <= lLast; ++i) {
    guard.Select(bFront ? i : -i);
    if (driver.Tags().DetectPageType.GetLong(0) != 1) {
      ++lCount;
    } else if (!bDetectionCounted) {
      ++lCount;
      bDetectionCounted = true;
    }
  }
  return lCount;
}

}  // namespace

// ---- Window ----

void WindowC::GetChoice(SDKChoiceHolderC& holder) {
  int32_t lMinimum = 0;
  int32_t lMaximum = 0;
  if (WindowRange(Driver(), lMinimum, lMaximum)) {
    SetLongRange(holder, lMinimum, lMaximum, 1, 0, 1, GetChoiceManager());
  } else {
    SetOneLong(holder, 0);
  }
}

// The kit's checked read of a setting that is always available and not kept per window: the
// stored value (UserGetLong notes the read for the read memo as the kit's read does), then the
// choice: the one value 0 answers 0; a range clamps to its ends. The memo would keep exactly this
// answer, and the settings it rests on are the same: Window's own values.
int32_t WindowC::GetLongCheck(int32_t index, bool bForce) {
  if (GetChoiceManager()) return WindowBaseC::GetLongCheck(index, bForce);
  const int32_t v = UserGetLong(index);
  int32_t lMinimum = 0;
  int32_t lMaximum = 0;
  if (!WindowRange(Driver(), lMinimum, lMaximum)) return 0;
  // An empty range is the kit's to answer.
  if (lMinimum > lMaximum) return WindowBaseC::GetLongCheck(index, bForce);
  if (v <= lMinimum) return lMinimum;
  if (v >= lMaximum) return lMaximum;
  return v;
}

void WindowC::SetLongCheck(int32_t index, int32_t lValue) {
  SDKTagLongC::SetLong(index, lValue);
  SDKTagBaseC* subWindow = GetDriver() ? GetDriver()->GetSubWindowTag() : nullptr;
  SDKTagLongC& ownSubWindow = Driver().Tags().SubWindow;
  if (subWindow == &ownSubWindow) {
    // SubWindow's checked set is its plain store too (always available, not kept per window).
    ownSubWindow.SDKTagLongC::SetLong(0, 0);
  } else if (subWindow) {
    subWindow->SetLong(0, 0);
  }
}

const char* WindowC::GetChoiceText(int32_t, uint32_t) { return " "; }

// ---- WindowCountFront ----

void WindowCountFrontC::GetChoice(SDKChoiceHolderC& holder) {
  WindowCountChoice(Driver(), true, holder, GetChoiceManager());
}

void WindowCountFrontC::SetDefault() {
  if (m_lRequested != 1) SDKReadMemoC::StateChanged();  // the effective count the settings read
  m_lRequested = 1;
  WindowCountFrontBaseC::SetDefault();
}

void WindowCountFrontC::SetLong(int32_t index, int32_t lValue) {
  LogPrintf("WindowCountFront.SetLong(%d)", lValue);
  WindowCountFrontBaseC::SetLong(index, lValue);
}

int32_t WindowCountFrontC::GetLong(int32_t index) {
  if (PageTypeDetectionOn(Driver())) return 2;
  return WindowCountFrontBaseC::GetLong(index);
}

void WindowCountFrontC::SetFromHost(int32_t index, int32_t lValue) {
  if (CountsFixed(Driver())) return;
  SDKChoiceHolderC holder;
  GetChoice(holder);
  if (lValue > 0 && lValue <= holder->GetLong(ZON_CHOICE_INDEX_LAST)) {
    m_lRequested = lValue;
    SDKReadMemoC::StateChanged();  // the effective count the settings read
  }
  Driver().Tags().WindowCountFront.SetLong(index, lValue);
}

int32_t WindowCountFrontC::GetEffectiveCount() {
  if (CountsFixed(Driver())) return 1;
  return std::min(CountWindowsInUse(Driver(), Driver().Tags().WindowCountFront, true), m_lRequested);
}

// ---- WindowCountBack ----

void WindowCountBackC::GetChoice(SDKChoiceHolderC& holder) {
  WindowCountChoice(Driver(), false, holder, GetChoiceManager());
}

void WindowCountBackC::SetDefault() {
  if (m_lRequested != 1) SDKReadMemoC::StateChanged();  // the effective count the settings read
  m_lRequested = 1;
  WindowCountBackBaseC::SetDefault();
}

void WindowCountBackC::SetLong(int32_t index, int32_t lValue) {
  LogPrintf("WindowCountBack.SetLong(%d)", lValue);
  WindowCountBackBaseC::SetLong(index, lValue);
}

int32_t WindowCountBackC::GetLong(int32_t index) {
  if (PageTypeDetectionOn(Driver())) return 2;
  return WindowCountBackBaseC::GetLong(index);
}

void WindowCountBackC::SetFromHost(int32_t index, int32_t lValue) {
  if (CountsFixed(Driver())) return;
  SDKChoiceHolderC holder;
  GetChoice(holder);
  if (lValue > 0 && lValue <= holder->GetLong(ZON_CHOICE_INDEX_LAST)) {
    m_lRequested = lValue;
    SDKReadMemoC::StateChanged();  // the effective count the settings read
  }
  Driver().Tags().WindowCountBack.SetLong(index, lValue);
}

int32_t WindowCountBackC::GetEffectiveCount() {
  if (CountsFixed(Driver())) return 1;
  return std::min(CountWindowsInUse(Driver(), Driver().Tags().WindowCountBack, false), m_lRequested);
}
