// Blank skip, automatic size, deskew, direction recognition and hole removal in every
// combination on every paper, colour, both sides (support/ComboTruth.h).
#include <gtest/gtest.h>

#include "support/ComboTruth.h"

namespace {

class PageTruthCombosColourTwoSided : public ::testing::TestWithParam<pagetruth::ComboCase> {};

TEST_P(PageTruthCombosColourTwoSided, EveryPageShowsItsPaper) { pagetruth::RunComboCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, PageTruthCombosColourTwoSided,
                         ::testing::ValuesIn(pagetruth::ComboCases(pagetruth::ComboMode::Colour, true)),
                         [](const ::testing::TestParamInfo<pagetruth::ComboCase>& info) { return info.param.name; });

}  // namespace
