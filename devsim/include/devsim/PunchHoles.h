// Punch holes of the generated "holes" pages. A hole goes through the paper, so it shows on both
// sides, where the sheet turned over has it: each side's raster is that side as it is read, so the
// other side's raster has the holes mirrored from left to right (holes 12 mm from the front's left
// edge lie 12 mm from the back's right edge). They show on the blank back of a one-sided punched
// sheet, and on the other page of a two-sided sheet that has a punched page on one side, wherever
// a sheet fed turned has them.
#pragma once

#include <cstdint>

#include "devsim/Feeder.h"
#include "devsim/Image.h"

namespace km::devsim {

// Two holes 80 mm apart about the middle of the page, 6 mm across, their centres 12 mm from
// the left edge, in kHoleShade (the dark feeder path seen through them). `page` is the raster of
// a sheet fed turned clockwise by `quarters` quarter turns (a raster of the turned shape): the
// holes lie where the turn puts the upright sheet's, sample for sample as TurnClockwise moves
// them (a quarter turn puts them at the top edge, a half turn at the right one).
void PunchHoles(Image& page, int32_t quarters = 0);

// The quarter turns that put the holes of a side punched at `quarters` where the other side of
// the sheet shows them (PunchHoles on that side's raster).
int32_t OtherSideQuarters(int32_t quarters);

// Whether the page source is a generated page with punch holes.
bool IsPunched(const PageSource& source);

}  // namespace km::devsim
