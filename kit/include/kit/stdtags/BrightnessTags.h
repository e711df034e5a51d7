// The kit's built-in classes of the brightness and contrast tags.
//
// The host sees Brightness (0x502) and Contrast (0x501) as long tags that can also hold a value
// meaning automatic (A: -3 for brightness, 0 for contrast). Each is a composite of two private
// tags the driver reaches directly: the auto tag (1 automatic, 0 manual) and the manual tag (the
// manual level). The public tag stores nothing of its own: reading combines the two, writing
// splits the value into them, and its choice follows theirs, the driver's definition values and
// the host's modifications of the public tag's choice list.
//
// Brightness also takes three named preset levels: -2, -1 and 0 set the manual level to the
// model's values of definition keys 4001, 4002 and 4003.
#pragma once

#include <cstdint>

#include "kit/base/SDKStandardTags.h"
#include "kit/tags/SDKTagLongC.h"

class SDKDriverBaseC;

inline constexpr uint16_t TAG_BRIGHTNESS = 0x502;
inline constexpr uint16_t TAG_CONTRAST = 0x501;

enum class SDKLevelKind : int32_t { Brightness, Contrast };

// What one family's tags take from the driver's definition values.
struct SDKLevelValuesC {
  int32_t lAuto;                 // the public tag's automatic value
  int32_t lLowest;               // the lowest public value while automatic is not offered
  int32_t lMaximum;
  int32_t lManualDefault;
  int32_t lAutoLimit;            // the auto tag's largest value (0: automatic not offered)
  const char* pszAutoText;       // the text of the automatic value, before localisation
  const char* pszAutoReadBack;   // the text read back as automatic, before localisation
  uint8_t bAutoAllowed[3];       // per image type: bitonal, grey, colour
};

// The family's values from the driver's definition values; the model's defaults without a driver.
SDKLevelValuesC SDKLevelValues(SDKLevelKind eKind, const SDKDriverBaseC* pDriver);

// What the three tags of a family share: the family and the way to their companions.
class SDKLevelTagC : public SDKTagLongC {
 public:
  SDKLevelKind GetLevelKind() const { return m_eKind; }

 protected:
  explicit SDKLevelTagC(SDKLevelKind eKind) : m_eKind(eKind) {}
  SDKLevelValuesC Values();
  // The family's public, auto and manual tags as the driver reaches them, also before it is
  // started (null when absent).
  SDKTagBaseC* PublicTag();
  SDKTagBaseC* AutoTag();
  SDKTagBaseC* ManualTag();
  // The host's modifications of the public tag's choice list; null while there are none.
  CRatChoiceManager* PublicManager();

 private:
  SDKTagBaseC* FamilyTag(SDKStdTag eTag);

  SDKLevelKind m_eKind;
};

class SDKLevelPublicC : public SDKLevelTagC {
 public:
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // A text goes through SetAutoValueText, so the automatic value's text can be entered back.
  void SetValueText(int32_t index, const char* pszText, uint32_t dwMask) override;
  // The text read back as automatic (compared with case) sets the automatic value; any other
  // text goes to the kit's value text.
  virtual void SetAutoValueText(int32_t index, const char* pszText, uint32_t dwOption);

 protected:
  using SDKLevelTagC::SDKLevelTagC;
};

class SDKLevelAutoC : public SDKLevelTagC {
 public:
  bool IsPublic() override { return true; }
  // Not available when the host's modifications of the public choice rule automatic out, or
  // leave the manual side a single value; otherwise as the model allows for the image type.
  bool IsAvailable() override;
  // 0 .. the auto limit, default the auto limit.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;

 protected:
  using SDKLevelTagC::SDKLevelTagC;

 private:
  bool ImageTypeAllows(const SDKLevelValuesC& values);

  uint8_t m_bBusy = 0;  // the availability test ran into itself (its family's re-entry mark was up)
};

class SDKLevelManualC : public SDKLevelTagC {
 public:
  bool IsPublic() override { return true; }
  // Available while the auto tag is not 1.
  bool IsAvailable() override;
  // 1 .. the maximum, default the manual default, filtered by the public tag's modifications.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;

 protected:
  using SDKLevelTagC::SDKLevelTagC;
};

class BrightnessBaseC : public SDKLevelPublicC {
 public:
  BrightnessBaseC() : SDKLevelPublicC(SDKLevelKind::Brightness) {}
  int32_t GetTagID() override { return TAG_BRIGHTNESS; }
};

class BrightnessAutoBaseC : public SDKLevelAutoC {
 public:
  BrightnessAutoBaseC() : SDKLevelAutoC(SDKLevelKind::Brightness) {}
};

class BrightnessManualBaseC : public SDKLevelManualC {
 public:
  BrightnessManualBaseC() : SDKLevelManualC(SDKLevelKind::Brightness) {}
  // The presets -2, -1 and 0 are stored as their levels.
  void SetLong(int32_t index, int32_t lValue) override;
};

class ContrastBaseC : public SDKLevelPublicC {
 public:
  ContrastBaseC() : SDKLevelPublicC(SDKLevelKind::Contrast) {}
  int32_t GetTagID() override { return TAG_CONTRAST; }
};

class ContrastAutoBaseC : public SDKLevelAutoC {
 public:
  ContrastAutoBaseC() : SDKLevelAutoC(SDKLevelKind::Contrast) {}
};

class ContrastManualBaseC : public SDKLevelManualC {
 public:
  ContrastManualBaseC() : SDKLevelManualC(SDKLevelKind::Contrast) {}
};
