// The driver's rows in SANE's form, converted in place as the blocks arrive: bi-level samples with
// 1 for black, the first pixel in the byte's high bit, the bits past a row's last pixel 0; grey
// samples with 0 for black. A block may end anywhere in a row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace km::sane {

class RowConversion {
 public:
  // The conversion for rows of `width` pixels of `bits` a sample whose 0 is white (`minIsWhite`)
  // or black, their bits in reverse order in each byte (`reversedBits`, bi-level rows only).
  RowConversion(uint32_t width, uint16_t samples, uint16_t bits, bool minIsWhite, bool reversedBits);

  // Converts `count` bytes that lie at byte `at` of the page.
  void Apply(uint8_t* bytes, size_t count, uint64_t at) const;

 private:
  size_t m_stride = 0;
  bool m_invert = false;
  bool m_reverse = false;
  uint8_t m_lastByteMask = 0xFF;  // the bits of a row's last byte that hold pixels
};

}  // namespace km::sane
