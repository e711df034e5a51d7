#include "sane/SaneRows.h"

#include "scan/ScanSession.h"

namespace km::sane {

// SANE's bi-level 1 is black, where the driver's 0 = white is; its grey 0 is black.
RowConversion::RowConversion(uint32_t width, uint16_t samples, uint16_t bits, bool minIsWhite, bool reversedBits)
    : m_stride((static_cast<size_t>(width) * samples * bits + 7) / 8),
      m_invert(bits == 1 ? !minIsWhite : bits == 8 && minIsWhite),
      m_reverse(bits == 1 && reversedBits) {
  if (bits == 1 && samples == 1 && width % 8 != 0) m_lastByteMask = static_cast<uint8_t>(0xFF00 >> (width % 8));
}

void RowConversion::Apply(uint8_t* bytes, size_t count, uint64_t at) const {
  if (m_reverse) km::tools::ReverseBits(bytes, count);
  if (m_invert) {
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
  }
  if (m_lastByteMask == 0xFF || m_stride == 0) return;
  // The last byte of each row the block holds.
  size_t last = m_stride - 1 - static_cast<size_t>(at % m_stride);
  for (; last < count; last += m_stride) bytes[last] &= m_lastByteMask;
}

}  // namespace km::sane
