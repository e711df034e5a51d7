// Lengths as texts in the user's unit. Lengths are carried as rationals in inches.
#pragma once

#include <cstdint>
#include <string>

#include "kit/tags/SDKRatC.h"

inline constexpr int32_t SDK_UNIT_PIXELS = 0;
inline constexpr int32_t SDK_UNIT_INCHES = 1;
inline constexpr int32_t SDK_UNIT_CENTIMETRES = 2;
inline constexpr int32_t SDK_UNIT_POINTS = 3;

// The largest whole part the parser reads; beyond it the parser answers this number over 1,
// without looking at the rest of the text or converting a unit.
inline constexpr int32_t SDK_TEXT_LENGTH_CAP = 200000000;

// An inch length as a text: inches as a whole number, a fraction or a mixed number whose
// fraction has a power of two below it (‹8 1/2"›), otherwise a decimal (‹3.33333"›), each with
// the inch mark; centimetres as ‹21.59cm›; points as ‹36pt›. Pixels or an unknown unit throw
// ZON_ERR_PARAM.
std::string SDKRationalToUnitText(const SDKRatC& ratInches, int32_t iUnit);

// A length text (‹8.5›, ‹8 1/2 in›, ‹21.59cm›, ‹36pt›, ‹300 pi›) as inches. A number without a
// unit is in the default unit; pixels are divided by the resolution (pixels per inch). Up to 8
// decimals are read; no sign is accepted (‹-3› reads as 0). A whole part above
// SDK_TEXT_LENGTH_CAP gives SDK_TEXT_LENGTH_CAP/1 as it stands. A mixed number whose fraction
// lacks its "/" throws ZON_ERR_PARAM.
SDKRatC SDKTextToRational(const char* pszText, int32_t iDefaultUnit, const SDKRatC& ratResolution);
