// Judgements on a page's histogram: its polarity and the brightness that makes its background
// white.
#include "Judgements.h"

#include <algorithm>
#include <cstdint>

namespace km::ruvip {

namespace {

// The smallest level below which at least per mille of the counts lie.
int32_t Quantile(const HistogramParams& params, uint64_t total, int32_t perMille) {
  const uint64_t want = (total * static_cast<uint64_t>(perMille) + 999) / 1000;
  uint64_t seen = 0;
  for (int32_t i = 0; i < params.lBins; ++i) {
    seen += params.pCounts[i];
    if (seen >= want && seen > 0) return i;
  }
  return params.lBins - 1;
}

uint64_t Total(const HistogramParams& params) {
  if (!params.pCounts || params.lBins < 2) throw BadFormat{};
  uint64_t total = 0;
  for (int32_t i = 0; i < params.lBins; ++i) total += params.pCounts[i];
  return total;
}

// A level of the histogram on the 0..255 scale.
int32_t To8Bits(int32_t level, int32_t bins) { return static_cast<int32_t>(static_cast<int64_t>(level) * 255 / (bins - 1)); }

}  // namespace

int32_t JudgeNegative(const HistogramParams& params) {
  const uint64_t total = Total(params);
  if (total == 0) return 0;
  // A document is mostly paper: its median lies in the bright half unless the page is a negative.
  const int32_t median = Quantile(params, total, 500);
  return To8Bits(median, params.lBins) < 128 ? kJudgeNegative : 0;
}

int32_t BrightnessOf(const HistogramParams& params) {
  const uint64_t total = Total(params);
  int32_t brightness = 128;
  if (total > 0) {
    // The paper's level: the bright end for a page kept as it is, the dark end (mirrored) for
    // one that will be inverted. The brightness lifts it towards white by half its distance.
    int32_t paper = 0;
    if (params.lPolarityMode == 2) {
      paper = To8Bits(Quantile(params, total, 950), params.lBins);
    } else {
      paper = 255 - To8Bits(Quantile(params, total, 50), params.lBins);
    }
    brightness = 128 + (255 - paper) / 2;
  }
  return std::clamp(brightness + params.lAdjustment, 1, 255);
}

}  // namespace km::ruvip
