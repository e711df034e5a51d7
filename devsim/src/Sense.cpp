/*
 * Packs a sense key, its two code bytes and a 32-bit information value into a fixed-layout sense
 * block, storing the information high byte first.
 */
#include "devsim/Sense.h"

namespace km::devsim {

SenseBlock MakeSense(SenseCode code, bool ili, uint32_t information) {
  SenseBlock b{};
  b[0] = ili ? 0xF0 : 0x70;
  b[2] = static_cast<uint8_t>((code.key & 0x0F) | (ili ? 0x20 : 0x00));
  b[3] = static_cast<uint8_t>(information >> 24);
  b[4] = static_cast<uint8_t>(information >> 16);
  b[5] = static_cast<uint8_t>(information >> 8);
  b[6] = static_cast<uint8_t>(information);
  b[7] = static_cast<uint8_t>(kSenseLength - 8);
  b[12] = code.asc;
  b[13] = code.ascq;
  return b;
}

}  // namespace km::devsim
