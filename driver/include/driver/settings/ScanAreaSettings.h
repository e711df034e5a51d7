// The model's scan-area settings.
//
// The area is kept in inches by XPositionInch, YPositionInch, ImageWidthInch and ImageLengthInch
// (found by name), one value for every window. XPosition (0x11E), YPosition (0x11F), ImageWidth
// (0x100) and ImageLength (0x101) show it in pixels at the X and Y resolution, snapped to the
// scanner's alignment and steps, and store a value set in pixels in inches (the kit's bases).
// The model's classes add:
//   - the inch area may be edited only while the driver does not find the page itself (no
//     automatic size, direction recognition, deskew or spread size), or while a batch runs;
//     otherwise the pixel tags offer the single value 0;
//   - an inch value is kept within 16-bit terms: both terms are halved until they fit; a value
//     that would need a zero denominator is refused (ZON_ERR_PARAM);
//   - value texts in the unit the Units setting selects with the locale's decimal separator,
//     or the plain pixel count (Units 0); the sizes read "Auto" under the automatic size.
// SnapCoords: whether the preview snaps the area it maps (while Units is not pixels).
#pragma once

#include <cstdint>
#include <string>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/stdtags/ScanAreaTags.h"
#include "kit/stdtags/WindowTags.h"

// An inch value with both terms halved (truncating) until each lies within -32768 .. 32767; a
// zero numerator is kept as it is. ZON_ERR_PARAM when the denominator would become 0.
SDKRatC ReduceToSixteenBitTerms(const SDKRatC& value);

// The page-relative values of an inch setting, which the dialogs read and set: the value as the
// selected page size scales it (PageSizeC::ScaleFromSelected) and a value so given stored back
// (PageSizeC::ScaleToSelected); without a known page size they are the plain values.
class AreaScanValueC {
 public:
  virtual ~AreaScanValueC() = default;
  virtual SDKRatC GetScanValue(int32_t index) = 0;
  virtual void SetScanValue(int32_t index, const SDKRatC& value) = 0;
};

// The common part of the four inch settings; Base is the kit's base of the axis and kind.
template <class Base, TagMember M>
class AreaInchSettingC : public PelmoTagC<Base, M>, public AreaScanValueC {
 public:
  SDKRatC GetScanValue(int32_t index) override;
  // Stored through SetRational.
  void SetScanValue(int32_t index, const SDKRatC& value) override;
  // While a batch runs; else while the driver does not find the page itself.
  bool IsAvailable() override;
  // The kit's range with its minimum, maximum, step and default, free of the host's changes.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The default of the kit's range.
  void GetDisabledValue(SDKRatC& value) override;
  // One value for all windows.
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override {
    iCount = 0;
    return nullptr;
  }
  // Reduced to 16-bit terms, stored; a change clears the selected preset.
  void SetRational(int32_t index, const SDKRatC& value) override;
  void RestoreValue() override { this->RestoreValueAndNotify(); }
  // "Auto" for the sizes under the automatic size; the pixel count at the axis's resolution
  // with Units 0; else the kit's text in the unit with the locale's decimal separator.
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  // The locale's decimal separator read as a dot, then the kit's reading in the unit.
  void SetText(const char* pszText, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return this->PanelAvailable(TagPanelRule::HideOnKinds248); }

 private:
  // The value text handed out, per tag rather than one buffer for each class in the process:
  // it is in this driver's unit and resolution, and another driver's (or thread's) text would
  // overwrite it while its caller reads it.
  std::string m_Text;
};

class XPositionInchC : public AreaInchSettingC<XPositionInchBaseC, TagMember::XPositionInch> {};
class YPositionInchC : public AreaInchSettingC<YPositionInchBaseC, TagMember::YPositionInch> {};
class ImageWidthInchC : public AreaInchSettingC<ImageWidthInchBaseC, TagMember::ImageWidthInch> {};
class ImageLengthInchC : public AreaInchSettingC<ImageLengthInchBaseC, TagMember::ImageLengthInch> {};

// The common part of the four pixel settings; Inch is the member of the same meaning.
template <class Base, TagMember M, TagMember Inch>
class AreaPixelSettingC : public PelmoTagC<Base, M> {
 public:
  // The kit's choice while the inch setting is available; else the single value 0, so that a
  // host reads 0 for an area the driver finds on its own.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The inch setting's page-relative value in pixels at the axis's resolution (truncated), and
  // a number of pixels set as that value.
  int32_t GetPixels(int32_t index);
  void SetPixels(int32_t index, int32_t lPixels);
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override {
    iCount = 0;
    return nullptr;
  }
};

class XPositionC : public AreaPixelSettingC<XPositionBaseC, TagMember::XPosition, TagMember::XPositionInch> {};
class YPositionC : public AreaPixelSettingC<YPositionBaseC, TagMember::YPosition, TagMember::YPositionInch> {};
class ImageWidthC : public AreaPixelSettingC<ImageWidthBaseC, TagMember::ImageWidth, TagMember::ImageWidthInch> {};
class ImageLengthC
    : public AreaPixelSettingC<ImageLengthBaseC, TagMember::ImageLength, TagMember::ImageLengthInch> {};

// Its id is 0; the host reaches it by the table id 0x0010 the kit's base gives it.
class SnapCoordsC : public PelmoTagC<SnapCoordsBaseC, TagMember::SnapCoords> {};

using XPositionInchDrvC = PelmoTagDrvC<XPositionInchC>;
using YPositionInchDrvC = PelmoTagDrvC<YPositionInchC>;
using ImageWidthInchDrvC = PelmoTagDrvC<ImageWidthInchC>;
using ImageLengthInchDrvC = PelmoTagDrvC<ImageLengthInchC>;
using XPositionDrvC = PelmoTagDrvC<XPositionC>;
using YPositionDrvC = PelmoTagDrvC<YPositionC>;
using ImageWidthDrvC = PelmoTagDrvC<ImageWidthC>;
using ImageLengthDrvC = PelmoTagDrvC<ImageLengthC>;
using SnapCoordsDrvC = PelmoTagDrvC<SnapCoordsC>;
