// Blank skip, automatic size, deskew, direction recognition and hole removal in every
// combination on every paper, line art, both sides (support/ComboTruth.h).
#include <gtest/gtest.h>

#include "support/ComboTruth.h"

namespace {

class PageTruthCombosLineArtTwoSided : public ::testing::TestWithParam<pagetruth::ComboCase> {};

TEST_P(PageTruthCombosLineArtTwoSided, EveryPageShowsItsPaper) { pagetruth::RunComboCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, PageTruthCombosLineArtTwoSided,
                         ::testing::ValuesIn(pagetruth::ComboCases(pagetruth::ComboMode::LineArt, true)),
                         [](const ::testing::TestParamInfo<pagetruth::ComboCase>& info) { return info.param.name; });

}  // namespace
