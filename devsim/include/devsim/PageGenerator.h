// Generated test pages: text-like pages, blank pages, skewed pages, pages with punch holes,
// colour and grey pages. The content depends only on the recipe, the resolution and the page
// number, so a page looks the same every time it is made.
#pragma once

#include <cstdint>

#include "devsim/Config.h"
#include "devsim/Feeder.h"

namespace km::devsim {

// The quarter turns, clockwise, a sheet of the recipe is fed with (0 to 3): its angle's when that
// is a multiple of 90 degrees, 0 for a skewed sheet and any other angle.
int32_t QuarterTurns(const PageRecipe& recipe);

// Makes one side of paper at `dpi` dots per inch.
Side GeneratePage(const PageRecipe& recipe, int32_t dpi, uint32_t pageNumber);

// The face of one side of paper as it lies flat and upright, at `dpi`: the generated page before
// the feeder turns it, with the holes punched through the sheet (where they lie on the side's
// raster, turned back with it). What a scan of the side shows once straightened. Empty for a page made from a file.
Image PaperFace(const Paper& paper, int32_t dpi);

// The shade of a punch hole (the dark feeder path seen through the hole).
inline constexpr uint8_t kHoleShade = 0x28;

}  // namespace km::devsim
