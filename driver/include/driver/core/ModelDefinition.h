// The KM-310's model definition table and the driver's lookups in it.
//
// The table describes the model to the kit: image modes, bit depths and compressions, page sizes
// and their limits, the INQUIRY identity, device time-outs and the value groups of the standard
// tags. It has one section, 150, the id of the string resource that names the model; the kit's
// configuration check settles the driver's model section (SDKDriverBaseC::m_nModel) and every
// lookup is made in that section.
//
// The table is constant: it is read, never written, and may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/tags/SDKDefValueC.h"

class SDKDriverBaseC;

namespace km::driver {

// The model's section number (the string resource of the model name).
inline constexpr int32_t kModelSection = 150;

// Keys the driver reads itself.
inline constexpr int32_t kDefBinaryMode = 1000;
inline constexpr int32_t kDefGreyMode = 1100;
inline constexpr int32_t kDefColourMode = 1200;
inline constexpr int32_t kDefBinaryBrightnessRange = 1001;
inline constexpr int32_t kDefGreyBrightnessRange = 1101;
inline constexpr int32_t kDefColourBrightnessRange = 1201;
inline constexpr int32_t kDefDitherFirst = 1050;         // texts from here upward
inline constexpr int32_t kDefPageSizeDefault = 3000;     // text
inline constexpr int32_t kDefPageSizeFirst = 3001;       // texts from here upward
inline constexpr int32_t kDefMinWidthText = 3100;        // texts; 1/600 inch in key + 1
inline constexpr int32_t kDefMaxWidthText = 3102;
inline constexpr int32_t kDefMinLengthText = 3104;
inline constexpr int32_t kDefMaxLengthText = 3106;
inline constexpr int32_t kDefBrightnessMax = 4000;
inline constexpr int32_t kDefBrightnessPresetMinus2 = 4001;
inline constexpr int32_t kDefBrightnessPresetMinus1 = 4002;  // also the middle value at start
inline constexpr int32_t kDefBrightnessPreset0 = 4003;
inline constexpr int32_t kDefFeatureBits = 11100;
inline constexpr int32_t kDefInquiryLength = 12000;
inline constexpr int32_t kDefInquiryData = 12001;        // text, hexadecimal
inline constexpr int32_t kDefInquiryMask = 12002;        // text, '1' compare / '0' skip
inline constexpr int32_t kDefTimeoutCheck = 12003;
inline constexpr int32_t kDefTimeoutStarted = 12004;
inline constexpr int32_t kDefCompanyName = 14001;        // text
inline constexpr int32_t kDefHelpKind = 14010;
inline constexpr int32_t kDefHelpFile = 14011;           // text

// The table, ending with its end marker; the driver's GetDefaultValueTable answers it.
const SDKDefValueEntry* ModelDefinitionTable();
// Number of entries before the end marker.
int32_t ModelDefinitionEntryCount();

// A reader over the driver's table (GetDefaultValueTable) and model section; null when it
// cannot be allocated.
std::unique_ptr<SDKDefValueC> CreateDefValues(SDKDriverBaseC& driver);

// The number stored under the key in the driver's section, else lDefault.
int32_t GetDefLong(SDKDriverBaseC& driver, int32_t lKey, int32_t lDefault);

// The table's own text stored under the key (looked up as a text entry) in the driver's
// section, else pszDefault. The text is constant: copy it before changing it.
const char* GetDefString(SDKDriverBaseC& driver, int32_t lKey, const char* pszDefault);

}  // namespace km::driver
