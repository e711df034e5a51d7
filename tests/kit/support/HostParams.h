// How a host packs ZonMain's parameters and reads its answers.
#pragma once

#include <cstdint>

namespace kittest {

// An address passed in a message parameter.
template <class T>
uintptr_t Addr(T* p) {
  return reinterpret_cast<uintptr_t>(p);
}

// The first parameter of a tag request: the tag id, and what the request adds in the high half.
inline uintptr_t P1(uint16_t tag, uint16_t high = 0) { return tag | (static_cast<uintptr_t>(high) << 16); }

// A host's answer for an error: the code in the high half, the tag it concerns in the low half.
inline int32_t HostResult(int32_t code, uint16_t tag) {
  return static_cast<int32_t>((static_cast<uint32_t>(code) << 16) | tag);
}

}  // namespace kittest
