// Edge emphasis: the switch, its level and the dialogs' combined face.
#include "driver/settings/EdgeEmphasisTags.h"

#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

constexpr SDKLongC kEdgeOffOn[] = {0, 1};

// The model's edge-emphasis capability, range, level and "on" default; none for a driver without
// a private record.
const FeatureRangeEx* EdgeRange(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord ? &pRecord->m_EdgeEmphasis : nullptr;
}

// The model's level, also the level for the off state.
int32_t EdgeLevel(PelmoTagDriverC& driver) {
  const FeatureRangeEx* pRange = EdgeRange(driver);
  return pRange ? pRange->lDefault : 0;
}

void SetEdgeLevels(PelmoTagDriverC& driver, SDKChoiceHolderC& holder, CBaseChoiceManager* pManager) {
  const FeatureRangeEx* pRange = EdgeRange(driver);
  if (!pRange) {
    SetOneLong(holder, 0);
    return;
  }
  SetLongRange(holder, pRange->lMinimum, pRange->lMaximum, 1, pRange->lDefault, 1, pManager);
}

// A text-enhancement mode 2 to 4 is in force; never for a driver that only holds the settings.
bool EdgeTextEnhancedKind2(PelmoTagDriverC& driver) {
  auto* pModel = dynamic_cast<SDKDriverC*>(&driver.KitDriver());
  return pModel && pModel->IsTextEnhancedExKind2();
}

}  // namespace

bool EdgeEmphasisC::IsAvailable() {
  const FeatureRangeEx* pRange = EdgeRange(Driver());
  if (!pRange || !pRange->bEnabled) return false;
  if (Driver().IsSetMoreDialogActive()) return true;
  return !EdgeTextEnhancedKind2(Driver());
}

void EdgeEmphasisC::GetChoice(SDKChoiceHolderC& holder) {
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault =
      s_Default.Get(Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.m_EdgeEmphasis.lExtra; }, 1);
  SetConstantList(holder, kEdgeOffOn, lDefault, GetChoiceManager());
}

bool EdgeEmphasisIntensityC::IsAvailable() { return Driver().Tags().EdgeEmphasis.GetLong(0) == 1; }

void EdgeEmphasisIntensityC::GetChoice(SDKChoiceHolderC& holder) {
  SetEdgeLevels(Driver(), holder, GetChoiceManager());
}

void EdgeEmphasisIntensityC::GetDisabledValue(SDKLongC& value) { value = EdgeLevel(Driver()); }

bool EdgeEmphasisExC::IsAvailable() { return Driver().Tags().EdgeEmphasis.IsAvailable(); }

void EdgeEmphasisExC::GetChoice(SDKChoiceHolderC& holder) { SetEdgeLevels(Driver(), holder, GetChoiceManager()); }

void EdgeEmphasisExC::GetDisabledValue(SDKLongC& value) { value = EdgeLevel(Driver()); }

int32_t EdgeEmphasisExC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  if (tags.EdgeEmphasis.GetLong(index) != 0) return tags.EdgeEmphasisIntensity.GetLong(index);
  return EdgeLevel(Driver());
}

void EdgeEmphasisExC::SetLong(int32_t index, int32_t lValue) {
  SDKTagLongC::SetLong(index, lValue);
  PelmoTagSetC& tags = Driver().Tags();
  tags.EdgeEmphasis.SetLong(index, 1);
  tags.EdgeEmphasisIntensity.SetLong(index, lValue);
}
