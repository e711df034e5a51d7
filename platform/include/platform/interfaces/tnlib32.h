// The maker's adaptive binariser ("tnlib32.dll"): its records and exports, declared once for the
// library and its callers.
//
// A job carries a page's state from one block to the next: StartTNMKJOB32 opens one (0 when it
// cannot), SetTNMKParameter32 gives it its parameters, TNMKBinarize32 binarises the next lines
// and EndTNMKJOB32 closes it. A binarisation with handle 0 works without a job: the default
// parameters, no state kept.
//
// TNMKBinarize32 compares every 8-bit grey sample with the mean of its neighbourhood (the
// columns' running means over the lines so far, averaged across the window): a sample below
// the mean less the factor's share is dark, one below the dark level always dark, one at or
// above the light level never. It writes the opposite polarity of the driver's 1-bit pages: a
// set bit is light. Both images have lines of 4-byte units; the destination is 1 bit.
//
// While the library is loaded it keeps a hidden window of class "XVIcon" titled
// "Tarvex Tonemark".
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace km::tnlib32 {

// Thirteen 32-bit fields. The binariser reads the factor (afFactors[0], the share below the mean
// that makes a sample dark), the window (afFactors[2], pixels, odd), the light level
// (alLevels[0]) and the dark level (alLevels[1]); the others are the maker's and kept as given.
struct TonemarkParams {
  int32_t alSettings[6];
  float afFactors[3];
  int32_t alLevels[4];
};
static_assert(sizeof(TonemarkParams) == 52);

// An in-memory record: the two pixel addresses are pointer-sized.
struct TonemarkImage {
  const BYTE* pSource;
  BYTE* pDestination;
  int32_t lWidth;   // pixels
  int32_t lHeight;  // lines
};

inline constexpr char kIconClass[] = "XVIcon";
inline constexpr char kIconTitle[] = "Tarvex Tonemark";

using StartJobFn = int32_t (*)();
using SetParameterFn = int32_t (*)(int32_t lHandle, const TonemarkParams* pParams);
using BinarizeFn = int32_t (*)(int32_t lHandle, TonemarkImage* pImage);  // lines written, or -1
using EndJobFn = int32_t (*)(int32_t lHandle);
using VersionFn = int32_t (*)();

}  // namespace km::tnlib32
