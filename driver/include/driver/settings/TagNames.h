// The names of the model's private tag ids, for traces and the scan panel.
#pragma once

#include <cstdint>

namespace km::driver {

// The name of a private tag id of the model; null for any other id.
const char* PrivateTagName(uint32_t dwTag);

}  // namespace km::driver
