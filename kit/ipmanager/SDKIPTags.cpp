// The exchange between the driver's image-processing tags and its manager, and the tag that runs
// a configuration.
#include "kit/ipmanager/SDKIPTags.h"

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/ipmanager/CIPManager.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKChoiceRangeC.h"
#include "platform/com.h"
#include "platform/ui/window.h"

namespace {

struct FixedStepTag {
  const char* pszName;
  // The value handed to the manager when the driver has no tag of this name.
  int32_t lDefault;
};
// In the order of SetFixedStepValues.
constexpr FixedStepTag kFixedStepTags[8] = {
    {"Deskew", 0},
    {"DeskewFillColor", 0},
    {"DeskewDirection", 0},
    {"BlackBorderRemoval", 0},
    {"BlackBorderColorThreshold", 97},
    {"BlackBorderGreyThreshold", 100},
    {"BlackBorderColorContrast", 70},
    {"BlackBorderGreyContrast", 100},
};

// A missing tag counts as switched off.
bool SwitchOn(SDKTagBaseC* pTag) { return pTag && pTag->GetLong(0) != 0; }

// The text of a tag whose switch is on, else null.
const char* TextWhenOn(SDKTagBaseC* pSwitch, SDKTagBaseC* pText) {
  return SwitchOn(pSwitch) && pText ? pText->GetAscii() : nullptr;
}

// A null text turns the switch off but leaves the stored text as it was, so it is still there when
// the switch is turned on again. An empty text isn't null and turns the switch on.
void StoreText(SDKTagBaseC* pSwitch, SDKTagBaseC* pText, const char* pszText) {
  if (pszText && pText) pText->SetAscii(pszText);
  if (pSwitch) pSwitch->SetLong(0, pszText ? 1 : 0);
}

}  // namespace

// Copies the driver's tags into the manager, with a null text for each feature whose switch is
// off.
void SDKIPLoadSettings(SDKDriverBaseC& driver, CIPManager& manager, bool bPatchDefaults) {
  manager.SetProcessListText(TextWhenOn(driver.FindTag(TAG_IP_COMPONENT_ON), driver.FindTag(TAG_IP_COMPONENT_LIST)));
  manager.SetBarcodeSettings(TextWhenOn(driver.FindTagByName("BarcodeEnabled"), driver.FindTagByName("BarcodeParameters")));
  // The types to look for, after the bar-code settings: the driver's selection into its own
  // manager. They are taken whether or not bar-code detection is on, for a configuration run
  // writes them back into the tag.
  if (&manager == driver.m_pIPManager.get()) {
    driver.LoadIPSelection();
  } else {
    manager.LoadTypesFromTag(driver.FindTag(TAG_BARCODE_TYPES));
  }
  SDKTagBaseC* patchOn = driver.FindTagByName("PatchcodeEnabled");
  // The patch-code defaults are asked for only when the caller wants them and the switch is on.
  manager.SetPatchcodeSettings(bPatchDefaults && SwitchOn(patchOn),
                               TextWhenOn(patchOn, driver.FindTagByName("PatchcodeParameters")));
  int32_t values[8];
  for (int i = 0; i < 8; ++i) {
    SDKTagBaseC* tag = driver.FindTagByName(kFixedStepTags[i].pszName);
    // A driver without the tag "BlackBorderColorThreshold", for example, gives 97, while an
    // existing tag counts even when it holds 0.
    values[i] = tag ? tag->GetLong(0) : kFixedStepTags[i].lDefault;
  }
  manager.SetFixedStepValues(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]);
}

// The way back from SDKIPLoadSettings: each text sets its own switch, and a fixed-step value
// without a tag is skipped.
void SDKIPStoreSettings(SDKDriverBaseC& driver, CIPManager& manager) {
  StoreText(driver.FindTag(TAG_IP_COMPONENT_ON), driver.FindTag(TAG_IP_COMPONENT_LIST), manager.GetProcessListText());
  StoreText(driver.FindTagByName("BarcodeEnabled"), driver.FindTagByName("BarcodeParameters"),
            manager.GetBarcodeSettingsText());
  manager.StoreTypesToTag(driver.FindTag(TAG_BARCODE_TYPES));
  StoreText(driver.FindTagByName("PatchcodeEnabled"), driver.FindTagByName("PatchcodeParameters"),
            manager.GetPatchcodeSettings());
  int32_t values[8];
  manager.GetFixedStepValues(&values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6],
                             &values[7]);
  for (int i = 0; i < 8; ++i)
    if (SDKTagBaseC* tag = driver.FindTagByName(kFixedStepTags[i].pszName)) tag->SetLong(0, values[i]);
}

// Loads the manager from the tags, runs the configuration and stores the settings back whatever
// the answer was. CoInitialize is matched by one CoUninitialize on each way out, so a new exit
// after it needs its own.
int32_t SDKIPConfigureFromTags(SDKDriverBaseC& driver, int32_t iKind) {
  CIPManager* manager = driver.m_pIPManager.get();
  if (!manager) throw ZON_ERR_SOFTWARE;
  CoInitialize(nullptr);
  int32_t answer = 0;
  try {
    SDKIPLoadSettings(driver, *manager);
    answer = manager->Configure(iKind, driver.m_hwndDialog ? driver.m_hwndDialog : GetActiveWindow());
    SDKIPStoreSettings(driver, *manager);
  } catch (const SDKComponentErrorC& error) {
    CoUninitialize();
    // Component errors leave as the driver's int32_t codes, so callers need not know the component
    // exception type; other exceptions pass on unchanged.
    throw SDKIPErrorCode(error);
  } catch (...) {
    CoUninitialize();
    throw;
  }
  CoUninitialize();
  // Reached only after a run without an exception, when the tags hold the new settings.
  driver.UpdateControls(0);
  return answer;
}

void SDKIPConfigureTagC::GetChoice(SDKChoiceHolderC& holder) {
  // The upper end is the same value SetLong tests against. It lies one above the last
  // configuration kind, because 0 is kept for the idle state.
  holder.Set(new SDKChoiceRangeC(SDKRatC(0), SDKRatC(SDK_IP_CONFIGURE_LIST_NOFIXED + 1), SDKRatC(1), SDKRatC(0), 1, nullptr));
}

// Works as a trigger: 1 runs kind 0, 2 runs kind 1 and so on, while 0 and values out of range run
// nothing. The tag itself always ends up holding 0.
void SDKIPConfigureTagC::SetLong(int32_t index, int32_t lValue) {
  auto* driver = dynamic_cast<SDKDriverBaseC*>(GetDriver());
  if (lValue >= 1 && lValue <= SDK_IP_CONFIGURE_LIST_NOFIXED + 1 && driver) {
    // Stored before the run, so the tag is back at 0 even when the configuration throws.
    SDKTagLongC::SetLong(index, 0);
    SDKIPConfigureFromTags(*driver, lValue - 1);
    return;
  }
  SDKTagLongC::SetLong(index, 0);
}
