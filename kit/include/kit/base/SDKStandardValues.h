// SDKStandardValuesC: what the model's definition table says the scanner can do, as the kit's
// standard tags read it.
//
// The driver fills these members once, while it starts (InitStandardTags and BuildPageSizeList),
// and only reads them afterwards; the page-size list alone is rebuilt when the PageSize tag is
// initialised. The per-type members are indexed by the image type of the current settings:
// 0 bitonal, 1 grey, 2 colour (SDKDriverBaseC::GetImageType).
#pragma once

#include <cstdint>
#include <memory>

#include "kit/tags/SDKAsciiChoiceItemC.h"
#include "kit/tags/SDKLongC.h"
#include "kit/tags/SDKRatC.h"

// A signed 32-bit count followed by a fixed array of values; appends past the end are dropped.
template <class T, int32_t N>
struct SDKFixedListC {
  int32_t nCount = 0;
  T aItems[N] = {};

  void Clear() { nCount = 0; }
  void Append(T value) {
    if (nCount < N) aItems[nCount++] = value;
  }
  bool Contains(T value) const {
    for (int32_t i = 0; i < nCount; ++i)
      if (aItems[i] == value) return true;
    return false;
  }
};

// One resolution set of one axis and image type: kind 0 a range ([0] default, [1] minimum,
// [2] maximum, [3] step), kind 1 a list ([0] default, then count values), kind 2 the Y set
// follows the X resolution (nothing allocated).
struct SDKResolutionSetC {
  int32_t nKind = 0;
  int32_t nCount = 0;
  std::unique_ptr<SDKRatC[]> pValues;
};

// Image types, the index of the per-type members.
inline constexpr int32_t SDK_IMAGE_BITONAL = 0;
inline constexpr int32_t SDK_IMAGE_GREY = 1;
inline constexpr int32_t SDK_IMAGE_COLOUR = 2;

// True for a standard image-format code: byte 2 is 2 or more, or (samples per pixel, bits per
// sample) is (1, 1), (1, 4), (1, 8) or (3, 8).
bool IsStandardImageFormat(uint32_t dwCode);

// An inch length packed into one word as page-size items carry it: the numerator's low 16 bits
// in the low half, the denominator's low 16 bits in the high half; and back.
int32_t SDKPackInches16(const SDKRatC& ratInches);
SDKRatC SDKUnpackInches16(int32_t lWord);

// Resolution sets, in the order of their definition keys 5000, 6000, ... 10000.
enum SDKResolutionSet : int32_t { ResXBitonal = 0, ResXGrey, ResXColour, ResYBitonal, ResYGrey, ResYColour };

struct SDKStandardValuesC {
  // ---- Image formats (definition groups 1000, 1100, 1200) ----
  SDKFixedListC<SDKLongC, 4> m_SamplesPerPixelList;
  SDKFixedListC<SDKLongC, 34> m_GreyBitsList;          // bitonal and grey depths
  SDKFixedListC<SDKLongC, 32> m_ColourBitsList;
  SDKFixedListC<SDKLongC, 34> m_StdGreyBitsList;
  SDKFixedListC<SDKLongC, 32> m_StdColourBitsList;
  SDKFixedListC<SDKLongC, 80> m_ImageFormatList;       // ends with m_nExtraFormatCodes palette codes
  int32_t m_nExtraFormatCodes = 0;
  SDKFixedListC<SDKLongC, 80> m_StdImageFormatList;
  uint32_t m_dwImageFormatMask = 0;
  SDKLongC m_lOptionValue[3];                          // keys 1003, 1103, 1203
  uint8_t m_bColourWith1Bit = 0;
  uint8_t m_bColourWith2Or4Bit = 0;
  uint8_t m_bColour2Bit = 0;
  uint8_t m_bGrey4BitAlways = 0;                       // key 13500
  SDKFixedListC<SDKLongC, 2> m_PlanarList;
  uint8_t m_bChunky = 0;

  // ---- Compression (keys 1004, 1104, 1204) ----
  SDKFixedListC<SDKLongC, 10> m_CompressionList[3];
  uint8_t m_bG4 = 0;
  uint8_t m_bG3OneDim = 0;
  uint8_t m_bG3TwoDim = 0;
  uint8_t m_bGreyJbig = 0;
  uint8_t m_bBitonalJbig = 0;
  uint8_t m_bJpeg = 0;
  uint8_t m_bGreyJpeg = 0;
  int32_t m_lKey3301 = 1;

  // ---- Dither names (keys 1050 ...): (name, number, 0) ----
  int32_t m_nDitherNames = 0;
  std::unique_ptr<SDKAsciiChoiceItemC[]> m_pDitherNames;

  // ---- Brightness and contrast (group 4000, 4100) ----
  uint8_t m_bAutoBrightness[3] = {};
  SDKLongC m_lBrightness[5];                           // keys 4005, 4000, 4001, 4002, 4003
  uint8_t m_bAutoContrast[3] = {};
  SDKLongC m_lContrast[2];                             // keys 4101, 4100

  // ---- Resolutions and preview (groups 5000 ... 10000, keys 1007/1008 + 100 t) ----
  SDKResolutionSetC m_Resolution[6];
  SDKRatC m_PreviewResolution[3];
  SDKLongC m_lPreviewMode[3];

  // ---- Queues and scan options (group 11000) ----
  int32_t m_lScanAheadPageLimit = 0;                   // key 11000
  int32_t m_lQueueByteLimit = 0;                       // key 11001 x 1024; 0 -> 0x7FFFFFFF
  uint8_t m_bKey11002 = 0;
  uint32_t m_dwScanOptions = 0;                        // key 11100
  int32_t m_lMaxPages = 0;                             // key 11101
  int32_t m_lManualTimeout[3] = {};                    // keys 11102 .. 11104
  SDKFixedListC<SDKLongC, 7> m_ScanTypeList;
  uint32_t m_dwScanOptionMask = 0;
  uint8_t m_bBothScanSides = 0;                        // scan options 4 and 1 both set

  // ---- Page sizes and the scan area (group 3000, keys 11105, 13001, 13002) ----
  int32_t m_nPageSizes = 0;                            // the final "Scanner's Maximum" included
  std::unique_ptr<SDKAsciiChoiceItemC[]> m_pPageSizes;
  SDKAsciiChoiceItemC m_DefaultPageSize;               // key 3000
  int32_t m_lMinWidthPixels = 0;                       // key 3101
  SDKRatC m_MinWidth;                                  // key 3100, inches
  int32_t m_lMaxWidthPixels = 0;                       // key 3103; 0 no pixel limit
  SDKRatC m_MaxWidth;                                  // key 3102
  int32_t m_lMinLengthPixels = 0;                      // key 3105
  SDKRatC m_MinLength;                                 // key 3104
  int32_t m_lMaxLengthPixels = 0;                      // key 3107
  SDKRatC m_MaxLength;                                 // key 3106
  int32_t m_lWidthPixelLimit = 0;                      // key 3108; 0 none
  int32_t m_lLengthPixelLimit = 0;                     // key 3109
  int32_t m_lAreaSteps[4] = {1, 1, 1, 1};              // X position, Y position, X size, Y size
  int32_t m_lKey3300 = 1;
  int32_t m_lAreaAxisMode = 1;                         // key 13001
  int32_t m_lAreaFollowsData = 1;                      // key 13002
  uint8_t m_bHalfTurnAdjust = 0;                       // key 11105 == 1

  // ---- Further model values (keys 15000, 15001, 12050 ... 13400) ----
  SDKRatC m_Key15000;
  uint8_t m_bKey15001 = 0;
  uint8_t m_bSeparateDataOrientation = 1;              // key 13000
  int32_t m_lKey13100 = 0;
  int32_t m_lKey13200 = 0;
  uint8_t m_bKey13200Bit1 = 0;
  int32_t m_lKey12050 = 1;
  int32_t m_lKey12060 = 1;
  int32_t m_lKey13150 = 1;
  uint8_t m_bKey13400 = 0;
  int32_t m_lPaletteOptions = 0;                       // key 13300
};
