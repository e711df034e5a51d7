// Lines of a 1-bit page as runs, the form "G42RUN" sends and "RUN2RAS" takes.
//
// Each line is a 32-bit count n, then n 32-bit run lengths (every value little-endian). The runs
// alternate between 0 bits and 1 bits and start with 0 bits (a first run of 0 bits may be 0 long);
// they add up to the line's width. Rows of the raster are padded to whole bytes, the first pixel
// in the high bit.
#pragma once

#include <cstdint>
#include <vector>

namespace km::runtime {

// The Compression value (259) of a zone whose data is runs.
inline constexpr uint32_t kCompressionRuns = 32900;

// Appends the runs of every row of a raster (length rows of width pixels; a short raster counts
// as padded with 0 bits).
void RasterToRuns(const std::vector<uint8_t>& raster, uint32_t width, uint32_t length, std::vector<uint8_t>* runs);

// Rebuilds length rows of width pixels. false (and *raster untouched) when the runs end early, a
// line's runs do not add up to its width, bytes are left over, or the rows would take more than
// 1 GiB.
bool RunsToRaster(const std::vector<uint8_t>& runs, uint32_t width, uint32_t length, std::vector<uint8_t>* raster);

}  // namespace km::runtime
