// The JPEG quality settings and the non-separation feed:
//   - TwainJpegQuality: a TWAIN host's quality, written through to JpegCompressionFactor (the
//     TWAIN constants -3, -2 and -1 become 10, 75 and 90) and read from it; it keeps no value of
//     its own.
//   - JpegCompressionFactor: the quality of the JPEG pages the host asks for; each start of the
//     driver sets it to the option "JPEG_CompressionArgument" (75 without it).
//   - TransferHighJpegQuality: the quality the scanner compresses with while TransferMode asks
//     for its JPEG transfer; a change clears the selected preset.
//   - NonSeparationFeed: feeding without separation, offered while manual feeding is selected; a
//     change writes the scanner's scan-mode page.
// The three qualities offer 0 .. 100 (TwainJpegQuality also the constants) with the driver's JPEG
// quality as their default.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

// TWAIN's JPEG quality constants.
inline constexpr int32_t kTwainJpegQualityLow = -3;
inline constexpr int32_t kTwainJpegQualityMedium = -2;
inline constexpr int32_t kTwainJpegQualityHigh = -1;

// The compression factor of a TWAIN quality value: the three constants become 10, 75 and 90,
// anything else is already a factor.
int32_t JpegFactorOfTwainQuality(int32_t lValue);

class TwainJpegQualityC : public PelmoTagC<SDKTagLongC, TagMember::TwainJpegQuality> {
 public:
  // The TWAIN constants and the factors: -3 .. 100, default the driver's JPEG quality.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // JpegCompressionFactor at the index, as the host reads it.
  int32_t GetLong(int32_t index) override;
  // Sets JpegCompressionFactor at the index to the mapped value; its own value stays.
  void SetLong(int32_t index, int32_t lValue) override;
};

class JpegCompressionFactorC : public PelmoTagC<SDKTagLongC, TagMember::JpegCompressionFactor> {
 public:
  // 0 .. 100, default the driver's JPEG quality.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class TransferHighJpegQualityC : public PelmoTagC<SDKTagLongC, TagMember::TransferHighJpegQuality> {
 public:
  // 0 .. 100, default the driver's JPEG quality.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
};

class NonSeparationFeedC : public PelmoTagC<SDKTagLongC, TagMember::NonSeparationFeed> {
 public:
  // While manual feeding is selected (ManualFeedEx reads 1).
  bool IsAvailable() override;
  // {0, 1}, default 0; 0 while unavailable.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // Stores the value; a change writes the scan-mode page with manual feed as ManualFeedEx at the
  // index says. No preset is cleared.
  void SetLong(int32_t index, int32_t lValue) override;
};

using TwainJpegQualityDrvC = PelmoTagDrvC<TwainJpegQualityC>;
using JpegCompressionFactorDrvC = PelmoTagDrvC<JpegCompressionFactorC>;
using TransferHighJpegQualityDrvC = PelmoTagDrvC<TransferHighJpegQualityC>;
using NonSeparationFeedDrvC = PelmoTagDrvC<NonSeparationFeedC>;
