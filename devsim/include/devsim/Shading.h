// The KM-310's sensor as its shading reads report it.
//
// Every position of the sensor has a black level (what it reads with the lamp off) and a white
// level per reference (what it reads of the white calibration strip through the grey, red,
// green or blue path); the levels differ between the front and the back sensor and ripple gently
// along the line. A shading READ (data type code 0x90: black; 0x91 with data type 7 grey, 0xC
// red, 0xA green, 9 blue) answers the levels of both sensors for the resolution in its byte 5
// (dots per inch / 10), interleaved byte by byte: even bytes the front line, odd bytes the back.
//
// With raw lines on (SimConfig::rawShading) the scanner leaves the shading to the host: every
// 8-bit sample v of a clean line goes out as p = b + round(v (w - b) / 255) with the levels of
// its position, which the host's shading correction turns back into v. The capability page
// (INQUIRY page F0) tells the host so in its function byte (kFunctionRawLines).
#pragma once

#include <cstdint>
#include <vector>

namespace km::devsim {

// The capability page's function bit of a scanner that sends raw lines.
inline constexpr uint8_t kFunctionRawLines = 0x01;

enum class ShadingReference { Black, Grey, Red, Green, Blue };

// The reference a shading READ selects: data type code 0x90 black; 0x91 by the data type (7
// grey, 0xC red, 0xA green, 9 blue, anything else grey).
ShadingReference ShadingReferenceOf(uint8_t dataTypeCode, uint8_t dataType);

// The level of a reference at pixel x of a line scanned at dpi dots per inch; side 0 is the
// front, 1 the back. Positions are taken on the sensor (x / dpi inch from the line's start), so
// a line at a lower resolution meets the levels of the samples it falls on.
uint8_t ShadingLevel(ShadingReference reference, int side, int32_t x, int32_t dpi);

// The data of a shading READ of length bytes at dpi: front and back levels, byte by byte.
std::vector<uint8_t> ShadingReadData(ShadingReference reference, int32_t dpi, uint32_t length);

// Turns clean 8-bit lines into raw ones in place: lines of pixels x channels samples in pixel
// order (channels 3: red, green, blue; 1: grey).
void MakeRawLines(uint8_t* samples, int32_t pixels, int32_t lines, int32_t channels, int side, int32_t dpi);

}  // namespace km::devsim
