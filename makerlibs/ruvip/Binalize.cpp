// Threshold, error-diffusion and ordered binarising.
#include "Binalize.h"

#include "ThresholdBits.h"

#include <algorithm>
#include <cstring>

namespace km::ruvip {

namespace {

constexpr int32_t kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

BinalizeState& StateOf(BinalizeParams& params) {
  if (!params.hHandle) params.hHandle = new BinalizeState;
  return *static_cast<BinalizeState*>(params.hHandle);
}

void DitherLine(const BYTE* in, BYTE* out, int32_t width, int32_t slice, int32_t line) {
  const int32_t* row = kBayer4[line & 3];
  std::memset(out, 0, static_cast<size_t>((width + 7) / 8));
  for (int32_t x = 0; x < width; ++x) {
    // The matrix spreads the cut over slice - 64 .. slice + 56 in steps of 8.
    const int32_t cut = slice + (row[x & 3] - 8) * 8;
    if (in[x] < cut) out[x >> 3] = static_cast<BYTE>(out[x >> 3] | (0x80 >> (x & 7)));
  }
}

// Floyd-Steinberg: error holds the error pushed into this line (index x + 1), and receives the
// error for the next line.
void DiffuseLine(const BYTE* in, BYTE* out, int32_t width, int32_t slice, std::vector<int32_t>& error) {
  std::vector<int32_t> next(error.size(), 0);
  std::memset(out, 0, static_cast<size_t>((width + 7) / 8));
  int32_t carry = 0;
  for (int32_t x = 0; x < width; ++x) {
    const int32_t want = in[x] + (error[x + 1] + carry) / 16;
    const bool black = want < slice;
    if (black) out[x >> 3] = static_cast<BYTE>(out[x >> 3] | (0x80 >> (x & 7)));
    const int32_t e = std::clamp(want - (black ? 0 : 255), -255, 255);
    carry = 7 * e;
    next[x] += 3 * e;
    next[x + 1] += 5 * e;
    next[x + 2] += e;
  }
  error.swap(next);
}

}  // namespace

// The binariser's brightness is how dark it cuts: a sample below brightness + 1 is black. The
// driver passes 255 - the page's brightness, so the page's middle (128) cuts at 128 and a
// brighter page lower.
int32_t SliceLevelOf(int32_t lBrightness) { return std::clamp(lBrightness + 1, 1, 255); }

int32_t BinalizeRect(IMAGEINFOHEADER& dst, const IMAGEINFOHEADER& src, BinalizeParams& params) {
  const RowLayout in = LayoutOf(src);
  const RowLayout out = LayoutOf(dst);
  if (in.bps != 8 || in.planes != 1 || in.step != 1 || out.bps != 1 || dst.lWidth < src.lWidth ||
      dst.lHeight < src.lHeight) {
    throw BadFormat{};
  }
  BinalizeState& state = StateOf(params);
  const int32_t width = src.lWidth;
  if (state.error.size() != static_cast<size_t>(width) + 2) state.error.assign(static_cast<size_t>(width) + 2, 0);
  const int32_t slice = std::clamp(params.lEffectiveSlice > 0 ? params.lEffectiveSlice : params.lSliceLevel, 1, 255);
  for (int32_t y = 0; y < src.lHeight; ++y) {
    const BYTE* line = src.lpBuffer + static_cast<size_t>(y) * static_cast<size_t>(in.lineBytes);
    BYTE* bits = dst.lpBuffer + static_cast<size_t>(y) * static_cast<size_t>(out.lineBytes);
    switch (params.lMode) {
      case kBinalizeDiffusion: DiffuseLine(line, bits, width, slice, state.error); break;
      case kBinalizeDither: DitherLine(line, bits, width, slice, params.lLine + y); break;
      default: km::makerlibs::ThresholdToBits(line, bits, width, slice, true); break;
    }
  }
  params.lLine += src.lHeight;
  return src.lHeight;
}

}  // namespace km::ruvip
