// ModeBaseC: the private Mode tag, the whole image mode as one image-format code.
//
//   bits 0-7   bits per sample            BitsPerSample
//   bits 8-15  samples per pixel          SamplesPerPixel
//   bits 16-23 colour reduction (0, 2, 3) ColorReductMethod (PhotoMetric 3 when not 0)
//   bits 24-31 scan bits of a palette     ScanBitsPerPixel
//
// The tag keeps no value: reads pack the component tags, writes unpack into them, and saving,
// restoring, flushing and defaulting act on SamplesPerPixel, BitsPerSample, PhotoMetric and
// ColorReductMethod. Its choice is the driver's image-format list, narrowed by the dialog that
// runs, by ModeLimit and by the host's changes to the choices of the component tags. The model's
// class supplies the texts.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/tags/SDKTagLongC.h"

// The mode every driver can fall back on: one sample of one bit.
inline constexpr int32_t SDK_MODE_FALLBACK = 0x101;

class ModeBaseC : public SDKTagLongC {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void SetDefault() override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;

  // Keeps the modes of a choice whose components the host left in the choices of the component
  // tags; the first mode when none is left. Answers the choice itself when no component tag
  // has choice changes, else a new list without a choice manager.
  virtual std::unique_ptr<SDKChoiceBaseC> RestrictModeChoice(std::unique_ptr<SDKChoiceBaseC> pChoice);
};
