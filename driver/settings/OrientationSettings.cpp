// The model's orientation settings and the scanner's option units.
#include "driver/settings/OrientationSettings.h"

#include <algorithm>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

// Definition 13000: the model keeps a data orientation of its own.
constexpr int32_t kDefSeparateDataOrientation = 13000;
// The private record's orientation entries: the defaults are values [0] (scan) and [1] (data),
// the flags that allow a choice are [1] (scan; this model clears it) and [2] (data).
constexpr int32_t kScanEntry = 0;
constexpr int32_t kDataEntry = 1;

// The model allows a choice of the orientation of that entry.
bool ChoiceAllowed(PelmoTagDriverC& driver, int32_t iEntry) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  if (!pRecord || !pRecord->m_abOrientationFlags[iEntry + 1]) return false;
  return km::driver::GetDefLong(driver.KitBase(), kDefSeparateDataOrientation, 0) != 0;
}

// ScanOrientation's set is setting the page orientation: shared by every driver of the process,
// one mark per thread rather than one for the process. It only stops the step from reaching
// itself; settings are set on more than one thread, and a mark another thread raised would skip
// this thread's step.
thread_local bool t_bScanOrientationCoupling = false;

// The model's default orientation of that entry (1 without a record).
int32_t DefaultOrientation(PelmoTagDriverC& driver, int32_t iEntry) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord ? pRecord->m_alOrientationValues[iEntry] : 1;
}

}  // namespace

namespace km::driver {

const char* ScanOrientationText(PelmoTagDriverC& driver, int32_t lValue) {
  static constexpr const char* kTexts[] = {"0 degrees", "90 degrees", "180 degrees", "270 degrees"};
  const char* literal = lValue >= 1 && lValue <= 4 ? kTexts[lValue - 1] : "unknown";
  const char* localised = driver.KitDriver().LocaliseText(literal);
  return localised ? localised : literal;
}

}  // namespace km::driver

// ---- ScanOrientation ----

void ScanOrientationC::GetChoice(SDKChoiceHolderC& holder) {
  if (!ChoiceAllowed(Driver(), kScanEntry)) {
    SetOneLong(holder, 1);
    return;
  }
  // The default as the first list built in the process had it.
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault = s_Default.Get(
      Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.m_alOrientationValues[kScanEntry]; }, 1);
  SDKChoiceHolderC kit;
  ScanOrientationBaseC::GetChoice(kit);
  // Only four orientations exist; a longer list is not the kit's. The values are copied for each
  // request, not into one array kept for the process: the kit's list follows this driver's page
  // size, and another driver's copy would overwrite the list while this one is read.
  if (kit->GetFlags() != ZONCHOICEFLAG_LIST) LogAssertion("TagProc", 1255, "flags == ZONCHOICEFLAG_LIST");
  if (kit->GetCount() > 4) LogAssertion("TagProc", 1258, "count <= sizeof choices / sizeof choices[0]");
  const int32_t n = std::min<int32_t>(kit->GetCount(), 4);
  std::vector<int32_t> values;
  for (int32_t i = 0; i < n; ++i) values.push_back(kit->GetLong(i));
  SetBuiltList(holder, values, lDefault, GetChoiceManager());
}

const char* ScanOrientationC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  ScanOrientationC::GetChoice(holder);
  return km::driver::ScanOrientationText(Driver(), holder->GetLong(n));
}

const char* ScanOrientationC::GetValueText(int32_t index, uint32_t) {
  return km::driver::ScanOrientationText(Driver(), UserGetLong(index));
}

void ScanOrientationC::SetLong(int32_t index, int32_t lValue) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  const bool bLocked = pRecord && pRecord->m_bOrientationLock;
  if (!bLocked && !t_bScanOrientationCoupling && lValue != ScanOrientationBaseC::GetLong(index)) {
    t_bScanOrientationCoupling = true;
    struct EndCoupling {
      bool& flag;
      ~EndCoupling() { flag = false; }
    } end{t_bScanOrientationCoupling};
    PelmoTagSetC& tags = Driver().Tags();
    if (lValue == 1 || lValue == 3) {
      tags.PageOrientation = 1;
    } else if (lValue == 2 || lValue == 4) {
      if (tags.OptionUnit.IsOptionBit3Set()) {
        SDKRatC width, length;
        tags.PageSize.GetSize(width, length);
        tags.PageSize.WidenLimits(width, length, tags.TagRotationPage.GetLong(0) == 0);
      }
      tags.PageOrientation = 2;
    }
  }
  ScanOrientationBaseC::SetLong(index, lValue);
}

// ---- DataOrientation ----

void DataOrientationC::GetChoice(SDKChoiceHolderC& holder) {
  if (!ChoiceAllowed(Driver(), kDataEntry)) {
    SetOneLong(holder, 1);
    return;
  }
  static constexpr SDKLongC kAll[] = {1, 2, 3, 4};
  // The default as the first list built in the process had it.
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault = s_Default.Get(
      Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.m_alOrientationValues[kDataEntry]; }, 1);
  SetConstantList(holder, kAll, lDefault, GetChoiceManager());
}

int32_t DataOrientationC::GetLong(int32_t index) {
  const int32_t lValue = DataOrientationBaseC::GetLong(index);
  SDKDriverBaseC& kit = Driver().KitBase();
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  const bool bScanningHere = kit.m_bScanning.load() && kit.IsOwnerThread();
  const bool bPageFlow = pRecord && (pRecord->m_bInPageLoaded.load() || pRecord->m_bPrescan != 0);
  if (!bScanningHere && !bPageFlow) return lValue;
  return Driver().ModelDriver().GetRotationAngle(lValue);
}

void DataOrientationC::GetDisabledValue(SDKLongC& value) { value = DefaultOrientation(Driver(), kDataEntry); }

// ---- PageOrientation ----

int32_t PageOrientationC::GetLong(int32_t index) {
  if (Driver().Tags().DataOrientation.GetLong(0) == 4) return 2;
  return PageOrientationBaseC::GetLong(index);
}

// ---- OptionUnit ----

int32_t OptionUnitC::GetLong(int32_t) {
  if (!Driver().KitBase().m_bStarted) return 0;
  InquiryInfo info{};
  try {
    Driver().ModelDriver().Inquiry(&info, false);
  } catch (int32_t) {
    return 0;
  }
  int32_t lUnits = 0;
  for (int i = 0; i < 4; ++i) {
    if (info.alOptionUnit[i] != 0) lUnits |= 1 << i;
  }
  return lUnits;
}

void OptionUnitC::GetChoice(SDKChoiceHolderC& holder) { holder.Set(new SDKChoiceAnyLongC(this, 0, 1)); }

bool OptionUnitC::IsOptionBit0Set() { return (GetLong(0) & 0x1) != 0; }
bool OptionUnitC::IsOptionBit1Set() { return (GetLong(0) & 0x2) != 0; }
bool OptionUnitC::IsOptionBit3Set() { return (GetLong(0) & kOptionUnitTurnsPage) != 0; }
