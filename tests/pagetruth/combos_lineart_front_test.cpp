// Blank skip, automatic size, deskew, direction recognition and hole removal in every
// combination on every paper, line art, one side (support/ComboTruth.h).
#include <gtest/gtest.h>

#include "support/ComboTruth.h"

namespace {

class PageTruthCombosLineArtOneSided : public ::testing::TestWithParam<pagetruth::ComboCase> {};

TEST_P(PageTruthCombosLineArtOneSided, EveryPageShowsItsPaper) { pagetruth::RunComboCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, PageTruthCombosLineArtOneSided,
                         ::testing::ValuesIn(pagetruth::ComboCases(pagetruth::ComboMode::LineArt, false)),
                         [](const ::testing::TestParamInfo<pagetruth::ComboCase>& info) { return info.param.name; });

}  // namespace
