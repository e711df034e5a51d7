// Bytes of the remote link as the suites write them out: 32-bit values, items, texts, and the
// code a call throws.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace linktest {

using Bytes = std::vector<uint8_t>;

inline Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// An item on the wire: its 32-bit length, then its bytes.
inline Bytes Item(const Bytes& bytes) { return Cat({Le32(static_cast<uint32_t>(bytes.size())), bytes}); }

// A text with its terminating zero.
inline Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text) + 1); }

// The error code a call throws, 0 when it throws none.
template <class Call>
int32_t ThrownCode(Call call) {
  try {
    call();
  } catch (int32_t code) {
    return code;
  }
  return 0;
}

}  // namespace linktest
