// The tag ids the host programs ask and read by number: the standard image tags a page comes
// with, and the scanner settings the hosts set by their own options.
#pragma once

#include <cstdint>

namespace km::tools::tags {

inline constexpr uint16_t kImageWidth = 0x100;
inline constexpr uint16_t kImageLength = 0x101;
inline constexpr uint16_t kBitsPerSample = 0x102;
inline constexpr uint16_t kCompression = 0x103;
inline constexpr uint16_t kPhotometric = 0x106;
inline constexpr uint16_t kFillOrder = 0x10A;
inline constexpr uint16_t kSamplesPerPixel = 0x115;
inline constexpr uint16_t kXResolution = 0x11A;
inline constexpr uint16_t kYResolution = 0x11B;
inline constexpr uint16_t kXPosition = 0x11E;
inline constexpr uint16_t kYPosition = 0x11F;
inline constexpr uint16_t kImageWidthInch = 0x13;
inline constexpr uint16_t kImageLengthInch = 0x14;
inline constexpr uint16_t kScanType = 0x514;
// ScanType values: the feeder's front side, both sides, the back side only.
inline constexpr int32_t kScanTypeFeeder = 3;
inline constexpr int32_t kScanTypeDuplex = 4;
inline constexpr int32_t kScanTypeBackOnly = 6;

}  // namespace km::tools::tags
