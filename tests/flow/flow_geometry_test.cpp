// Page geometry through ZonMain, on pages the simulated scanner generates: a page fed 3.5 degrees
// askew with deskew on comes out upright at the paper's size, matching the upright page the
// simulator renders; with automatic size on a dark backing the page is cut to the paper (within
// 2 pixels); crop detection masks the backing outside the outline; the width and length
// percentages give the stretched size and resolution.
//
// The steps themselves are tested through the page chain in driver_tests/imaging_geometry_test;
// these cases wait for a batch that runs through ZonMain.
#include <gtest/gtest.h>

namespace {

constexpr const char* kGeometryBatchNotYet =
    "a batch does not yet reach its first page through ZonMain (the end-to-end batch is still skipped)";

struct GeometryThroughZonMain {
  const char* name;
  const char* generate;  // the simulator's page
  const char* setup;     // what the host sets before the batch
  const char* expect;
};

[[maybe_unused]] const GeometryThroughZonMain kGeometryCases[] = {
    {"deskew", "generate = skew:a4:3.5", "RuvDeskew 1, grey, 300 dpi",
     "2480 x 3508 within a pixel, equal to the upright a4 page the simulator renders (mean difference under 8)"},
    {"automatic size on a dark backing", "generate = text:a5, backing = 32", "AutoSize 1, grey, 300 dpi",
     "the page's width within 2 pixels of the paper's (1748)"},
    {"crop detection", "generate = skew:a4:2, backing = 32", "CropDetect 1, grey, 300 dpi",
     "the backing beside the paper white, the page's pixels kept"},
    {"percentages", "generate = text:a4", "ImageWidthPercentage 1/2, ImageLengthPercentage 3/2, grey, 300 dpi",
     "1240 x 5262, resolution 150 x 450"},
};

TEST(FlowGeometryThroughZonMain, PagesComeOutAtTheirGeometry) {
  GTEST_SKIP() << kGeometryBatchNotYet;
}

}  // namespace
