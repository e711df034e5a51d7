// Sense data of the simulated scanner: the sense key and additional sense code of each
// condition it reports, and the 18-byte fixed-format sense block.
//
// Fixed format: byte 0 response code 0x70 (bit 7 set when the information field is valid),
// byte 2 sense key (bit 5 ILI: the command transferred fewer bytes than asked), bytes 3-6 the
// information field (big-endian; with ILI the bytes not transferred), byte 7 additional length
// 10, bytes 12 and 13 ASC and ASCQ.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace km::devsim {

struct SenseCode {
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  bool operator==(const SenseCode&) const = default;
};

namespace sense {
inline constexpr SenseCode kNoSense{0x0, 0x00, 0x00};
inline constexpr SenseCode kBecomingReady{0x2, 0x04, 0x01};
inline constexpr SenseCode kNoPaper{0x3, 0x3A, 0x00};
inline constexpr SenseCode kLampOver{0x3, 0x60, 0x00};
inline constexpr SenseCode kPaperJam{0x3, 0x80, 0x00};
inline constexpr SenseCode kCoverOpen{0x3, 0x80, 0x01};
inline constexpr SenseCode kDoubleFeed{0x3, 0x81, 0x01};
inline constexpr SenseCode kSkewed{0x3, 0x81, 0x02};
inline constexpr SenseCode kHardware{0x4, 0x80, 0x01};
inline constexpr SenseCode kParameterListLength{0x5, 0x1A, 0x00};
inline constexpr SenseCode kInvalidOpcode{0x5, 0x20, 0x00};
inline constexpr SenseCode kInvalidFieldInCdb{0x5, 0x24, 0x00};
inline constexpr SenseCode kInvalidFieldInParameters{0x5, 0x26, 0x00};
inline constexpr SenseCode kCommandSequence{0x5, 0x2C, 0x00};
inline constexpr SenseCode kOutOfMemory{0x5, 0x55, 0x00};
inline constexpr SenseCode kTimedOut{0xB, 0x80, 0x00};
}  // namespace sense

inline constexpr size_t kSenseLength = 18;
using SenseBlock = std::array<uint8_t, kSenseLength>;

// Builds a fixed-format sense block. `ili` with `information` reports a short transfer.
SenseBlock MakeSense(SenseCode code, bool ili = false, uint32_t information = 0);

}  // namespace km::devsim
