// The colour conversions of the maker's dialog library ("ruvdlg.dll"), which the module keeps
// loaded from its first use until it is unloaded.
//
// A colour is 0x00BBGGRR (red in bits 7-0); HSV is three 32-bit values: hue in degrees (0 to
// 359), saturation and value (0 to 255). Both conversions throw -4538 when the library or the
// function is missing, and answer the library's 64-bit result otherwise.
#pragma once

#include <cstdint>

#include "driver/core/SharedFilesLoadLibrary.h"

namespace km::driver {

inline constexpr int32_t kErrNoColorFunction = -4538;

// The module's dialog-library holder.
const LibraryHolderC& DialogLibrary();

int64_t ColorRGBtoHSV(const LibraryHolderC& library, const uint32_t* pColor, uint32_t* pHsv);
int64_t ColorHSVtoRGB(const LibraryHolderC& library, const uint32_t* pHsv, uint32_t* pColor);

}  // namespace km::driver

// Through the module's dialog library.
int64_t ColorRGBtoHSV(const uint32_t* pColor, uint32_t* pHsv);
int64_t ColorHSVtoRGB(const uint32_t* pHsv, uint32_t* pColor);
