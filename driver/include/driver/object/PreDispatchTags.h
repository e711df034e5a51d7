// The tag-value answers of the message pre-dispatch: the rows of ZON_TAG_GET_LONG,
// ZON_TAG_SET_LONG and ZON_TAG_GET_LONG_DEF, and the spread default of the image size that the
// choice rows use too. Each row function has the row handler's form (PreDispatch.h).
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
// applies.
bool PreDispatchSpreadDefault(SDKDriverC& driver, uint16_t wTagID, int32_t& lValue);

}  // namespace km::driver
