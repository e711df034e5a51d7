// The software turn of a page by quarter and half turns, into a destination the caller made.
#pragma once

#include <cstdint>

#include "classlib/ImageInfo.h"

namespace km::driver::imaging {

// Turns src by angle degrees clockwise (as the page is viewed) into dst: -90 is 270, and any
// multiple of 360 added is the same angle. For 90 the source's left column, read bottom to top,
// becomes the top line: pixel (x, y) goes to (H - 1 - y, x); for 270 to (y, W - 1 - x).
// dst has src's format; for quarter turns it is src.Height() wide and at least src.Width() high
// (1-bit destinations may be made taller, to a multiple of 8, and cut afterwards: the turn sets
// a 1-bit destination's height to src.Width()). Quarter turns take 1-bit and 8-bit grey and 8-bit
// colour in either order; half turns also 16 bits, and leave the destination as it is for
// sample counts other than 1 and 3. Throws ZON_ERR_SOFTWARE (-4433) for other angles (0
// included) and formats, or a destination of another format or too small; kErrNoMem.
void RotateImage(CImageInfo& dst, const CImageInfo& src, int32_t lAngle);

}  // namespace km::driver::imaging
