// The kit's image-processing settings exchange and its configuration tag.
//
// The settings live in the driver's tags: the switch tag 0x1521 with the text tag 0x1520 (the
// saved processing list), "BarcodeEnabled" with "BarcodeParameters", "PatchcodeEnabled" with
// "PatchcodeParameters", the bar-code type list tag 0x069C, and "Deskew", "DeskewFillColor",
// "DeskewDirection", "BlackBorderRemoval", "BlackBorderColorThreshold",
// "BlackBorderGreyThreshold", "BlackBorderColorContrast" and "BlackBorderGreyContrast". A driver
// may have any of them; a missing one counts as off, or as its default.
#pragma once

#include <cstdint>

#include "kit/tags/SDKTagLongC.h"

class SDKDriverBaseC;
class CIPManager;

inline constexpr uint16_t TAG_IP_COMPONENT_ON = 0x1521;
inline constexpr uint16_t TAG_IP_COMPONENT_LIST = 0x1520;

// Copies the settings of the driver's tags into its manager: a text whose switch is off counts
// as none; with bPatchDefaults, patch-code detection switched on without a text takes the
// component's default settings (the batch's way).
void SDKIPLoadSettings(SDKDriverBaseC& driver, CIPManager& manager, bool bPatchDefaults = false);
// Copies the manager's settings back: each text that is there into its tag with its switch on, a
// switch off where there is none (its text tag keeps the last text), the type list and the fixed
// steps' values.
void SDKIPStoreSettings(SDKDriverBaseC& driver, CIPManager& manager);
// One configuration exchange: COM on the thread, the settings into the driver's manager,
// CIPManager::Configure (kind, the driver's dialog window or the active window), the settings
// back into the tags, the live controls refreshed. Answers Configure's answer; a component error
// is thrown as its kit code (SDKIPErrorCode) and leaves the tags as they were; throws
// ZON_ERR_SOFTWARE before the driver has started (no manager).
int32_t SDKIPConfigureFromTags(SDKDriverBaseC& driver, int32_t iKind);

// "AnyFilterConfigureDlg": set to 1 + a configuration kind (1 to 5), it runs that configuration
// and goes back to 0; 0 does nothing. Reached by name, or by the id a driver gives it.
class SDKIPConfigureTagC : public SDKTagLongC {
 public:
  explicit SDKIPConfigureTagC(uint16_t wTagID = 0) : m_wTagID(wTagID) {}
  int32_t GetTagID() override { return m_wTagID; }
  const char* GetName() override { return "AnyFilterConfigureDlg"; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override;

 private:
  uint16_t m_wTagID;
};
