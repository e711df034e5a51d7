// The records that travel through the pipeline by address, as the value of a pointer tag
// (TAG_RV_DRIVER_POINTERTAG): the page's forward tags, the add-on imprint parameters and the
// deskew parameters. Each starts with a 32-bit kind that tells them apart.
//
// They live in this process only, so the fields that hold an address are pointer-sized; every
// other field keeps its 32-bit width and its place. Whoever takes the tag message owns the record.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kit/tags/SDKRatC.h"

// The private pointer tags of the pipeline.
inline constexpr uint16_t TAG_RV_DRIVER_MSGPTR = 0x86D;       // a pipeline message carried by another
inline constexpr uint16_t TAG_RV_DRIVER_POINTERTAG = 0x879;   // the address of one of the records below

enum PointerRecordKind : int32_t {
  kPointerRecordForwardTags = 1,
  kPointerRecordAddonParam = 2,
  kPointerRecordDeskewParam = 3,
};

// The whole parameter set of one page, from the scan thread to the model's filter thread.
struct ForwardTagsRecord {
  int32_t lRecordKind = kPointerRecordForwardTags;
  int32_t lImageWidth = 0;
  int32_t lImageLength = 0;
  int32_t lBitsPerSample = 0;
  int32_t lSamplesPerPixel = 0;
  intptr_t lDetectBarcodeInfo = 0;
  intptr_t lOcrStrPointer = 0;
  int32_t lImaneNegaPosiPolarity = 0;
  int32_t lScannerState = 0;
  int32_t lScannerState2 = 0;
  int32_t lBrightness = 0;
  int32_t lContrast = 0;
  int32_t lTrueImageWidth = 0;
  int32_t lTrueImageLength = 0;
  int32_t lTrueBitsPerSample = 0;
  int32_t lTrueSamplesPerPixel = 0;
  int32_t lMargin = 0;
  int32_t lFilterEdgeEmphasisIntensity = 0;
  int32_t lFilterCropDetect = 0;
  int32_t lFilterCropMethod = 0;
  int32_t lPhotometricInterpretation = 0;
  int32_t lPlanarConfiguration = 0;
  int32_t lTransferWidthSync = 0;
  int32_t lScanPageWidth = 0;
  int32_t lScanPageLength = 0;
  int32_t lXPosition = 0;
  int32_t lAbsoluteXPosition = 0;
  int32_t lYPosition = 0;
  int32_t lAbsoluteYPosition = 0;
  int32_t lDpiImageSensorValidWidth = 0;
  int32_t lUpperOffset = 0;
  int32_t lLowerOffset = 0;
  int32_t lFrontDropOut = 0;
  int32_t lBackDropOut = 0;
  int32_t lColorEnhance = 0;
  intptr_t lFrontBackShadingPointer = 0;
  intptr_t lGammaDataPointer = 0;
  int32_t lAEFaintAdjustment = 0;
  int32_t lCondenserLensPosition = 0;
  int32_t lBorderMode = 0;
  int32_t lTransparencyType = 0;
  int32_t lUsedBitsPerSample = 0;
  int32_t lAddScaleWidth = 0;
  int32_t lAddScaleLength = 0;
  SDKHostRational ratImageWidthPercentage = {0, 1};
  SDKHostRational ratImageLengthPercentage = {0, 1};
  int32_t lBorderMaginMM = 0;
  int32_t lTextEnhancedMode = 0;
  int32_t lTextEnhancedBrightness = 0;
  int32_t lTextEnhancedContrast = 0;
  int32_t lPagePackingMode = 0;
  int32_t lCompression = 0;
  int32_t lImageRotate = 0;
  int32_t lTrueComp = 0;
  intptr_t lpDeskewInfo = 0;
};

// The add-on imprint parameters of a page.
struct AddonParamRecord {
  static constexpr int32_t kTextSize = 100;
  int32_t lRecordKind = kPointerRecordAddonParam;
  SDKRatC ratXResolution{0, 1};
  SDKRatC ratYResolution{0, 1};
  int32_t lScannerOffsetX = 0;
  int32_t lScannerOffsetY = 0;
  int32_t lPaperOffsetX = 0;
  int32_t lPaperOffsetY = 0;
  int32_t lEndorserAddonType = 0;
  int32_t lDocumentOrientation = 0;
  int32_t lEndorserOrientation = 0;
  int32_t lEndorserCharacterOrder = 0;
  int32_t lFont = 0;
  int32_t bEndorserSmallFont = 0;
  int32_t iEndorserFontSize = 0;
  int32_t iEndorserFontResolution = 0;
  char stAddString[kTextSize] = {};  // NUL-terminated; empty: no text
  uint32_t dwColor = 0;
  intptr_t pImage = 0;               // the bitmap to imprint, not owned
  int32_t lPaperBitMapOffsetX = 0;
  int32_t lPaperBitMapOffsetY = 0;
  SDKRatC ratMaxWidth{0, 1};
  SDKRatC ratMaxLength{0, 1};
};

// A corner or vector of the deskew parameters.
struct DeskewPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// The corners of the page as the scanner measured them (in 1/lUnit inch), its slant and whether
// the corners are exact: the deskew record of a side (DESKEW_INFO), 52 bytes.
struct DeskewParamRecord {
  int32_t lRecordKind = kPointerRecordDeskewParam;
  DeskewPoint leftTop;
  DeskewPoint rightTop;
  DeskewPoint leftBottom;
  DeskewPoint rightBottom;
  DeskewPoint slantVector{1, 0};
  uint8_t isPrecise = 0;
  int32_t lUnit = 1200;  // dots per inch of the corners

  // Kind 3, corners 0, slant (1, 0), not exact, 1200 dpi.
  void Clear() { *this = DeskewParamRecord{}; }
};
static_assert(sizeof(DeskewParamRecord) == 52);
using DESKEW_INFO = DeskewParamRecord;

// The kind is read through the first field of any of them.
static_assert(std::is_standard_layout_v<ForwardTagsRecord>);
static_assert(std::is_standard_layout_v<AddonParamRecord>);
static_assert(std::is_standard_layout_v<DeskewParamRecord>);
