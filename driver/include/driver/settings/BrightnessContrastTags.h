// The model's brightness and contrast settings.
//
// Per side the dialogs show BrightnessFront/BrightnessBack and ContrastFront/ContrastBack over
// the side's automatic and manual copies, and ContrastUser over ContrastAutoUser and
// ContrastManualUser:
//   - BrightnessFront/Back: -3 is automatic, -2, -1 and 0 stand for the levels of definitions
//     4001, 4002 and 4003; ContrastFront/Back and ContrastUser: 0 is automatic.
// A change of a side's value clears the selected preset.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class BrightnessFrontC : public PelmoTagC<SDKTagLongC, TagMember::BrightnessFront> {
 public:
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

class BrightnessBackC : public PelmoTagC<SDKTagLongC, TagMember::BrightnessBack> {
 public:
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

class BrightnessManualBackC : public PelmoTagC<SDKTagLongC, TagMember::BrightnessManualBack> {
 public:
  // TextEnhanceBrightness while FilterTextEnhanced is on, else BrightnessManualFront.
  void GetDisabledValue(SDKLongC& value) override;
};

class ContrastFrontC : public PelmoTagC<SDKTagLongC, TagMember::ContrastFront> {
 public:
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

class ContrastBackC : public PelmoTagC<SDKTagLongC, TagMember::ContrastBack> {
 public:
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

class ContrastManualBackC : public PelmoTagC<SDKTagLongC, TagMember::ContrastManualBack> {
 public:
  // ContrastManualFront.
  void GetDisabledValue(SDKLongC& value) override;
};

class ContrastAutoUserC : public PelmoTagC<SDKTagLongC, TagMember::ContrastAutoUser> {
 public:
  // Available as ContrastAuto is; {0, 1}; disabled 1.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 1; }
};

class ContrastManualUserC : public PelmoTagC<SDKTagLongC, TagMember::ContrastManualUser> {
 public:
  // Available as ContrastManual is; 1 .. n (definition 4100) with the middle level as default and
  // disabled value.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
};

class ContrastUserC : public PelmoTagC<SDKTagLongC, TagMember::ContrastUser> {
 public:
  // 0 (automatic) while definition 4101 is set and ContrastAutoUser is on, else
  // ContrastManualUser.
  int32_t GetLong(int32_t index) override;
  // 0 switches ContrastAutoUser on; any other value switches it off and is the manual level.
  void SetLong(int32_t index, int32_t lValue) override;
};

using BrightnessFrontDrvC = PelmoTagDrvC<BrightnessFrontC>;
using BrightnessBackDrvC = PelmoTagDrvC<BrightnessBackC>;
using BrightnessManualBackDrvC = PelmoTagDrvC<BrightnessManualBackC>;
using ContrastFrontDrvC = PelmoTagDrvC<ContrastFrontC>;
using ContrastBackDrvC = PelmoTagDrvC<ContrastBackC>;
using ContrastManualBackDrvC = PelmoTagDrvC<ContrastManualBackC>;
using ContrastAutoUserDrvC = PelmoTagDrvC<ContrastAutoUserC>;
using ContrastManualUserDrvC = PelmoTagDrvC<ContrastManualUserC>;
using ContrastUserDrvC = PelmoTagDrvC<ContrastUserC>;
