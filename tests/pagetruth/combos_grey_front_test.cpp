// Blank skip, automatic size, deskew, direction recognition and hole removal in every
// combination on every paper, grey, one side (support/ComboTruth.h).
#include <gtest/gtest.h>

#include "support/ComboTruth.h"

namespace {

class PageTruthCombosGreyOneSided : public ::testing::TestWithParam<pagetruth::ComboCase> {};

TEST_P(PageTruthCombosGreyOneSided, EveryPageShowsItsPaper) { pagetruth::RunComboCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, PageTruthCombosGreyOneSided,
                         ::testing::ValuesIn(pagetruth::ComboCases(pagetruth::ComboMode::Grey, false)),
                         [](const ::testing::TestParamInfo<pagetruth::ComboCase>& info) { return info.param.name; });

}  // namespace
