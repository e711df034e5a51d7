// The pixel-format tags: SamplesPerPixel (0x115), BitsPerSample (0x102), PhotoMetric (0x106) and
// ScanBitsPerPixel (0x1524).
//
// Their choices follow each other and what the scanner offers (the driver's standard values),
// narrowed by the dialog that runs and by ModeLimit. The first three also answer the driver side
// with the value the scanner is asked for, which may differ from what the host set: a palette
// image is scanned in colour and reduced afterwards, and a 4-bit grey image may be scanned at
// 8 bits. The driver-side reads of a per-window tag at the common window read the first front
// window.
#pragma once

#include <cstdint>

#include "kit/tags/SDKTagLongC.h"

// Photometric interpretations.
inline constexpr int32_t SDK_PHOTO_WHITE_IS_ZERO = 0;
inline constexpr int32_t SDK_PHOTO_BLACK_IS_ZERO = 1;
inline constexpr int32_t SDK_PHOTO_RGB = 2;
inline constexpr int32_t SDK_PHOTO_PALETTE = 3;
// Compression schemes the image tags look at.
inline constexpr int32_t SDK_COMPRESSION_G3 = 3;
inline constexpr int32_t SDK_COMPRESSION_JPEG = 6;
inline constexpr int32_t SDK_COMPRESSION_JBIG = 34661;

class SamplesPerPixelBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x115; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  // 3 for a palette image of 4 or 8 bits, else the tag's own value.
  int32_t DriverGetLong(int32_t index) override;
};

class BitsPerSampleBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x102; }
  // Colour depths while SamplesPerPixel is not 1, else grey depths.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // A palette image: the scan bits per pixel / 3 (1 for 4 bits without a ScanBitsPerPixel tag);
  // a 4-bit grey image 8 when the scanner always scans grey at 8 bits; else the own value.
  int32_t DriverGetLong(int32_t index) override;
};

class PhotoMetricBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x106; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The option value of the image type the scanner delivers (colour, bitonal or grey).
  int32_t DriverGetLong(int32_t index) override;
};

class ScanBitsPerPixelBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x1524; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};
