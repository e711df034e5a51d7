// 1-bit rows to runs and back.
#include "runtime/runs.h"

#include <cstddef>

namespace km::runtime {
namespace {

// Shifts fix the order as low byte first, whatever the host's byte order.
void PutWord(std::vector<uint8_t>* out, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  out->insert(out->end(), bytes, bytes + 4);
}

bool TakeWord(const std::vector<uint8_t>& in, size_t* at, uint32_t* value) {
  // *at never passes in.size(), since it moves only after this check, so the subtraction can't
  // wrap.
  if (in.size() - *at < 4) return false;
  const uint8_t* p = in.data() + *at;
  *value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  *at += 4;
  return true;
}

// Sets pixels [from, to) of a zeroed row to 1.
void FillOnes(uint8_t* row, uint32_t from, uint32_t to) {
  // Single bits up to a byte boundary, then whole bytes, then the tail. For [3, 21): bits 3 to 7,
  // byte 1, then bits 16 to 20.
  while (from < to && (from & 7)) {
    row[from >> 3] = static_cast<uint8_t>(row[from >> 3] | (0x80u >> (from & 7)));
    ++from;
  }
  for (; from + 8 <= to; from += 8) row[from >> 3] = 0xFF;
  for (; from < to; ++from) row[from >> 3] = static_cast<uint8_t>(row[from >> 3] | (0x80u >> (from & 7)));
}

}  // namespace

// Appends, for each row, a count word and then that many run lengths, alternating in colour and
// starting with 0. A row that begins with a 1 therefore gets an empty first run: 0xF0 at width 8
// gives 3, 0, 4, 4.
void RasterToRuns(const std::vector<uint8_t>& raster, uint32_t width, uint32_t length, std::vector<uint8_t>* runs) {
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> row(stride);
  std::vector<uint32_t> lengths;
  for (uint32_t y = 0; y < length; ++y) {
    const size_t at = stride * y;
    for (size_t i = 0; i < stride; ++i) row[i] = at + i < raster.size() ? raster[at + i] : 0;
    lengths.clear();
    uint32_t x = 0;
    int bit = 0;  // the colour of the run being measured
    while (x < width) {
      const uint32_t start = x;
      const uint8_t whole = bit ? 0xFF : 0x00;
      while (x < width) {
        // Steps over a whole byte only if all 8 of its pixels lie within the width, so padding
        // bits are never measured.
        if ((x & 7) == 0 && x + 8 <= width && row[x >> 3] == whole) {
          x += 8;
          continue;
        }
        if (((row[x >> 3] >> (7 - (x & 7))) & 1) != bit) break;
        ++x;
      }
      lengths.push_back(x - start);
      bit ^= 1;
    }
    PutWord(runs, static_cast<uint32_t>(lengths.size()));
    for (uint32_t n : lengths) PutWord(runs, n);
  }
}

bool RunsToRaster(const std::vector<uint8_t>& runs, uint32_t width, uint32_t length, std::vector<uint8_t>* raster) {
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  // Every line takes at least its count: runs too short for the lines claimed make no rows.
  if (runs.size() / 4 < length) return false;
  if (stride * length > (size_t{1} << 30)) return false;  // rows of more than 1 GiB are not made
  std::vector<uint8_t> out(stride * length, 0);
  size_t at = 0;
  for (uint32_t y = 0; y < length; ++y) {
    uint32_t count = 0;
    if (!TakeWord(runs, &at, &count)) return false;
    uint8_t* row = out.data() + stride * y;
    uint64_t x = 0;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t n = 0;
      // x is 64 bits wide, so x + n can't wrap before it is compared. A false count ends here too,
      // when the words run out.
      if (!TakeWord(runs, &at, &n) || x + n > width) return false;
      if (i & 1) FillOnes(row, static_cast<uint32_t>(x), static_cast<uint32_t>(x + n));
      x += n;
    }
    // The runs must cover the row exactly, and no bytes may remain after the last row. On failure
    // the caller's raster is left as it was.
    if (x != width) return false;
  }
  if (at != runs.size()) return false;
  raster->swap(out);
  return true;
}

}  // namespace km::runtime
