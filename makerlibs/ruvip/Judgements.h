// Judgements on a histogram (HistogramParams).
#pragma once

#include <cstdint>

#include "RuvipCommon.h"

namespace km::ruvip {

// kJudgeNegative when the histogram's median lies in the dark half (an empty one: 0).
int32_t JudgeNegative(const HistogramParams& params);
// The brightness (1..255, 128 neutral) that lifts the page's paper level towards white: the
// level below which 95 % of the samples lie (polarity mode 2, a page kept as it is), or the level
// above which 95 % lie, mirrored (a page that will be inverted); then the adjustment added.
int32_t BrightnessOf(const HistogramParams& params);

}  // namespace km::ruvip
