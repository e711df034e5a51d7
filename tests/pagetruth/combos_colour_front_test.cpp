// Blank skip, automatic size, deskew, direction recognition and hole removal in every
// combination on every paper, colour, one side (support/ComboTruth.h).
#include <gtest/gtest.h>

#include "support/ComboTruth.h"

namespace {

class PageTruthCombosColourOneSided : public ::testing::TestWithParam<pagetruth::ComboCase> {};

TEST_P(PageTruthCombosColourOneSided, EveryPageShowsItsPaper) { pagetruth::RunComboCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, PageTruthCombosColourOneSided,
                         ::testing::ValuesIn(pagetruth::ComboCases(pagetruth::ComboMode::Colour, false)),
                         [](const ::testing::TestParamInfo<pagetruth::ComboCase>& info) { return info.param.name; });

}  // namespace
