// What one READ of image data can carry.
#pragma once

#include <cstdint>

namespace km::driver {

// The READ's transfer length has three bytes: no READ asks for more than this.
inline constexpr uint32_t kReadTransferLimit = 0xFFFFFF;

}  // namespace km::driver
