// Blank skip, automatic size, deskew, direction recognition and hole removal in every
// combination on every paper, grey, both sides (support/ComboTruth.h).
#include <gtest/gtest.h>

#include "support/ComboTruth.h"

namespace {

class PageTruthCombosGreyTwoSided : public ::testing::TestWithParam<pagetruth::ComboCase> {};

TEST_P(PageTruthCombosGreyTwoSided, EveryPageShowsItsPaper) { pagetruth::RunComboCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, PageTruthCombosGreyTwoSided,
                         ::testing::ValuesIn(pagetruth::ComboCases(pagetruth::ComboMode::Grey, true)),
                         [](const ::testing::TestParamInfo<pagetruth::ComboCase>& info) { return info.param.name; });

}  // namespace
