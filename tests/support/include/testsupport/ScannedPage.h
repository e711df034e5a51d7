// A page of the simulated scanner's paper as the scanner sends it: the side generated from a
// recipe (devsim/Config.h) and rendered for a window of the whole side, in line art (1 bit, a set
// bit white: photometric 1) or 8-bit grey. For suites that link the simulator (km_devsim).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "devsim/Config.h"
#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"

namespace km::test {

struct ScannedPage {
  int32_t width = 0, length = 0, bps = 8, spp = 1, dpi = 200;
  int32_t photometric = 1;
  std::vector<uint8_t> bytes;
};

inline ScannedPage ScanPaper(const char* recipe, int32_t dpi, bool lineArt, uint32_t pageNumber = 1) {
  const std::optional<km::devsim::PageRecipe> parsed = km::devsim::ParsePageRecipe(recipe);
  EXPECT_TRUE(parsed.has_value()) << recipe;
  const km::devsim::Side side =
      km::devsim::GeneratePage(parsed.value_or(km::devsim::PageRecipe{}), dpi, pageNumber);
  km::devsim::Window window;
  window.xResolution = window.yResolution = static_cast<uint16_t>(dpi);
  window.width = side.WidthUnits();
  window.length = side.LengthUnits();
  window.composition = lineArt ? 0 : 2;
  window.bitsPerPixel = lineArt ? 1 : 8;
  window.threshold = 128;
  const km::devsim::Rendered rendered =
      km::devsim::RenderSide(side.image, {0, 0}, window, 1200, 0xFF, km::devsim::ToneTables::Identity());
  ScannedPage page;
  page.width = rendered.pixelsPerLine;
  page.length = rendered.lines;
  page.bps = lineArt ? 1 : 8;
  page.dpi = dpi;
  page.bytes = rendered.bytes;
  return page;
}

}  // namespace km::test
