// The JPEG quality settings and the non-separation feed:
//   - TwainJpegQuality: a TWAIN host's quality, written through to JpegCompressionFactor (the
//     TWAIN constants -3, -2 and -1 become 10, 75 and 90); it keeps no value of its own.
//   - JpegCompressionFactor: the quality the JPEG encoder uses (the kit's).
//   - TransferHighJpegQuality: the scanner's high-quality JPEG transfer; a change tells the
//     presets.
//   - NonSeparationFeed: feeding without separation; a change writes the scanner's scan-mode page.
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
  // Sets JpegCompressionFactor at the index to the mapped value; its own value stays.
  void SetLong(int32_t index, int32_t lValue) override;
};

class JpegCompressionFactorC : public PelmoTagC<SDKTagLongC, TagMember::JpegCompressionFactor> {};

class TransferHighJpegQualityC : public PelmoTagC<SDKTagLongC, TagMember::TransferHighJpegQuality> {
 public:
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
};

class NonSeparationFeedC : public PelmoTagC<SDKTagLongC, TagMember::NonSeparationFeed> {
 public:
  // Stores the value; a change writes the scan-mode page with manual feed as ManualFeedEx at the
  // index says.
  void SetLong(int32_t index, int32_t lValue) override;
};

using TwainJpegQualityDrvC = PelmoTagDrvC<TwainJpegQualityC>;
using JpegCompressionFactorDrvC = PelmoTagDrvC<JpegCompressionFactorC>;
using TransferHighJpegQualityDrvC = PelmoTagDrvC<TransferHighJpegQualityC>;
using NonSeparationFeedDrvC = PelmoTagDrvC<NonSeparationFeedC>;
