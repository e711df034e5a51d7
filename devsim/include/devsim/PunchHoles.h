// Punch holes of the generated "holes" pages. A hole goes through the paper, so it shows on both
// sides at the same place in their rasters (the simulator lays a sheet's back in the frame of its
// front): on the blank back of a one-sided punched sheet, and on the other page of a two-sided
// sheet that has a punched page on one side.
#pragma once

#include "devsim/Feeder.h"
#include "devsim/Image.h"

namespace km::devsim {

// Two holes 80 mm apart about the middle of the page, 6 mm across, their centres 12 mm from
// the left edge, in kHoleShade (the dark feeder path seen through them).
void PunchHoles(Image& page);

// Whether the page source is a generated page with punch holes.
bool IsPunched(const PageSource& source);

}  // namespace km::devsim
