// Names of the host message codes as the trace writes them; a code without a name is written as
// its four hexadecimal digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using SDKMessageNameBuffer = std::array<char, 8>;
// The code's name, or its hexadecimal form written into `buffer`.
const char* SDKMessageName(uint16_t wCode, SDKMessageNameBuffer& buffer);
// Number of named codes.
size_t SDKMessageNameCount();
