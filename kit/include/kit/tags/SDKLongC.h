// SDKLongC: the 32-bit integer value of a tag.
#pragma once

#include <cstdint>

class SDKLongC {
 public:
  constexpr SDKLongC() = default;
  constexpr SDKLongC(int32_t lValue) : m_lValue(lValue) {}  // NOLINT: a long is a value

  // Stores the long; the expression yields the long stored.
  constexpr int32_t operator=(int32_t lValue) {
    m_lValue = lValue;
    return m_lValue;
  }
  constexpr operator int32_t() const { return m_lValue; }  // NOLINT: a value reads as a long

 private:
  int32_t m_lValue = 0;
};
