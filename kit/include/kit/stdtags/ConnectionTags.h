// The kit's built-in classes of the connection tag (Config_1) and the Rescan command tag.
//
// Config_1 holds the device the driver is configured for as one text: a model name, " on " and a
// connection name. Its choice is the list of devices present, built by enumerating the device's
// connections and testing each against the identity of each model the module supports; storing a
// value records "Model" and "Connection" in the module's section of setscan.ini, from which the
// next start opens the device. Rescan set to 1 makes the transport rescan its buses and throws
// the list away.
//
// The list is bounded: at most SDK_CONNECTION_MAX_ITEMS items of at most
// SDK_CONNECTION_ITEM_TEXT_MAX characters; further connections are left out and longer texts cut.
// A text with a line break is refused with ZON_ERR_PARAM, so nothing it carries can become a line
// of its own in setscan.ini.
#pragma once

#include <cstdint>
#include <string>

#include "kit/tags/SDKAsciiChoiceItemC.h"
#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagLongC.h"

class SDKDevC;

inline constexpr int32_t SDK_CONNECTION_MAX_ITEMS = 25;
inline constexpr size_t SDK_CONNECTION_ITEM_TEXT_MAX = 127;
// The first string id of the module's model names, and the one that stands for the first model
// when that id has no string.
inline constexpr int32_t SDK_FIRST_MODEL_STRING = 150;
inline constexpr int32_t SDK_FALLBACK_MODEL_STRING = 131;

class Config_1BaseC : public SDKTagAsciiC {
 public:
  Config_1BaseC() = default;

  // The typed initialisation, then: list not built, any text accepted, only the ScannerID model.
  void Initialize() override;
  int32_t GetTagID() override { return TAG_CONFIG_1; }
  bool IsPublic() override { return false; }
  // Any text while the any-text flag is set; otherwise the device list (built on first use).
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores the text and records its model and connection parts in setscan.ini.
  void SetAscii(const char* pszText) override;
  // Stores "Model on Connection" as setscan.ini gives them.
  void SetDefault() override;
  // The text of the choice item at the index, unchanged.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;

  // The host asked for the tag: its choice becomes the device list.
  void ClearAnyText() { m_bAnyText = 0; }
  // The list is built afresh from the devices present at the next choice request.
  void DiscardList() {
    m_bListBuilt = 0;
    m_bAnyText = 0;
  }
  void SetAllModels(bool bAll) { m_bAllModels = bAll ? 1 : 0; }
  bool IsListBuilt() const { return m_bListBuilt != 0; }
  bool AcceptsAnyText() const { return m_bAnyText != 0; }
  int32_t GetItemCount() const { return m_nItems; }
  const SDKAsciiChoiceItemC& GetItem(int32_t i) const { return m_Items[i]; }

  // The driver's device; the kit's answer is none, which lists no device.
  virtual SDKDevC* GetDevice() { return nullptr; }
  // The device has been initialised and given its time-out: the driver's flag, which its
  // configuration check sets too. The list must not initialise a device the driver has opened:
  // the still-image transport's Init drops the open device. A tag outside a kit driver keeps a
  // flag of its own.
  virtual bool IsDeviceInitialised();
  virtual void SetDeviceInitialised();
  // The name of the model with this string id; false when the module has none.
  virtual bool GetModelName(int32_t lStringId, std::string& name);

 private:
  void BuildList(SDKDevC* pDevice);
  void EnumerateInto(SDKDevC& device, const std::string& filter);
  void AddItem(const std::string& model, const char* pszConnection, int32_t lStringId);

  SDKAsciiChoiceItemC m_Items[SDK_CONNECTION_MAX_ITEMS];
  int32_t m_nItems = 0;
  uint8_t m_bListBuilt = 0;
  uint8_t m_bAnyText = 1;
  uint8_t m_bAllModels = 0;
  uint8_t m_bDeviceInitialised = 0;  // only without a kit driver
  std::string m_ChoiceText;
};

// Rescan: 0 or 1; 1 rescans the buses and discards Config_1's list. The value is not stored.
class RescanBaseC : public SDKTagLongC {
 public:
  bool IsPublic() override { return false; }
  // Whether the NotUsingCitrix tag is on, where the driver has one; else true.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};
