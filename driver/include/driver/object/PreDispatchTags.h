// The tag-value answers of the message pre-dispatch: the rows of ZON_TAG_GET_LONG,
// ZON_TAG_SET_LONG and ZON_TAG_GET_LONG_DEF, and the spread default of the image size that the
// choice rows use too. Each row function has the row handler's form (PreDispatch.h).
//
// A tag request names the tag in the low 16 bits of its first parameter and the value index (the
// window of the request) in the high 16 bits. The rows answer the image size a scan will
// produce, take the margins off a requested size, mirror front gamma values to the back, keep the
// window counts and the scan type per window, and tell the host-application library when the
// host uses batch separation or several streams.
#pragma once

#include <cstdint>

class SDKDriverC;

namespace km::driver {

bool PreDispatchTagGetLong(SDKDriverC& driver, uintptr_t hContext, uint16_t wCode, uintptr_t& lParam1,
                           uintptr_t& lParam2, int32_t& lResult);
bool PreDispatchTagSetLong(SDKDriverC& driver, uintptr_t hContext, uint16_t wCode, uintptr_t& lParam1,
                           uintptr_t& lParam2, int32_t& lResult);
bool PreDispatchTagGetLongDefault(SDKDriverC& driver, uintptr_t hContext, uint16_t wCode, uintptr_t& lParam1,
                                  uintptr_t& lParam2, int32_t& lResult);
// True with the value when the spread default of ImageWidth (0x100) or ImageLength (0x101)
// applies: spread size on, one side scanned, no blank-page skip. It is the image size of window 0
// (the other axis while the page is rotated), doubled along the spread.
bool PreDispatchSpreadDefault(SDKDriverC& driver, uint16_t wTagID, int32_t& lValue);

// The image width (bLength false) or length a scan will produce, in pixels: the scanner's width
// in device units for a TWAIN host with automatic size, 1 for a host whose profile fixes the
// image size, else the scan area of window 0 along the data orientation (0 for an orientation
// other than 1 to 4). When working it out fails, the ImageWidth or ImageLength setting at the
// value index answers instead.
int32_t ComputeImageSize(SDKDriverC& driver, bool bLength, uint16_t wIndex);

// The text and caption of the GrayACD prompt (option "GrayACD" of section "Options").
inline constexpr char kGrayAcdText[] = "Will you scan ACD with gray and color?";
inline constexpr char kGrayAcdCaption[] = "ACD";

}  // namespace km::driver
