// A page as a host got it, measured against the paper the simulated scanner fed: the paper's face
// laid out as the page should show it, the page's offset from it and its remaining skew, the ink
// the two share, the punch holes and the colour.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "devsim/Image.h"
#include "scan/PageImage.h"

namespace pagetruth {

// An 8-bit grey picture, 0 black, rows top to bottom without padding.
struct Grey {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> px;

  Grey() = default;
  Grey(int32_t w, int32_t h, uint8_t fill) : width(w), height(h), px(static_cast<size_t>(w) * h, fill) {}
  uint8_t At(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * width + x]; }
  uint8_t& At(int32_t x, int32_t y) { return px[static_cast<size_t>(y) * width + x]; }
};

// The page's luminance (colour pages weighted as the scanner sees colour in grey).
Grey GreyOfPage(const km::tools::PageImage& page);
// The paper face's luminance.
Grey GreyOfFace(const km::devsim::Image& face);

// Where the paper lies on the page: a frame of the page's size with the face's top-left corner at
// (paperX, paperY) (either may be negative: the frame then shows part of the paper), white beside
// the paper, then turned clockwise by `turn` degrees (0, 90, 180 or 270) as the page is delivered.
struct Frame {
  int32_t width = 0;
  int32_t height = 0;
  int32_t paperX = 0;
  int32_t paperY = 0;
  int32_t turn = 0;
};
Grey Expected(const Grey& face, const Frame& frame);
// A point of the unturned frame on the delivered page.
void TurnPoint(const Frame& frame, double& x, double& y);

// The centres of the two punch holes of a generated "holes" page (or a sheet punched through) on
// its face at `dpi`, in pixels, and the face with them gone: white discs a little wider than the
// holes, as a page with the holes removed should show it. The face is that of a sheet turned
// clockwise by `quarters` quarter turns from the punched page upright (as devsim's PunchHoles).
std::vector<std::pair<double, double>> HoleCentres(const Grey& face, double dpi, int32_t quarters = 0);
void ClearHoles(Grey& face, double dpi, int32_t quarters = 0);

// Ink: the samples darker than `threshold`.
std::vector<uint8_t> InkOf(const Grey& grey, uint8_t threshold = 128);

// How the page's ink lies against the truth's: ink at (x, y) of the truth is at (x + dx, y + dy)
// on the page, searched within +-range pixels; the skew left on the page, from the offsets of its
// left and right thirds (degrees, clockwise positive). `found` is false when either has no ink.
struct Alignment {
  bool found = false;
  int32_t dx = 0;
  int32_t dy = 0;
  double skewDegrees = 0.0;
};
Alignment Align(const Grey& page, const Grey& truth, int32_t range);

// The truth's ink the page lacks within `tolerance` pixels of where it should be, and the page's
// ink the truth lacks, as parts of the truth's ink, with the page shifted back by (dx, dy).
struct InkMatch {
  int64_t truthInk = 0;
  double missing = 0.0;
  double extra = 0.0;
};
InkMatch MatchInk(const Grey& page, const Grey& truth, int32_t dx, int32_t dy, int32_t tolerance);

// The part of the disc's samples that are dark (inside the page; 0 when none is).
double DarkPart(const Grey& grey, double cx, double cy, double radius, uint8_t threshold = 128);
// The same of the box [x0, x1) x [y0, y1).
double DarkPartOfBox(const Grey& grey, double x0, double y0, double x1, double y1, uint8_t threshold = 128);

// Pixels whose samples differ by more than 48 (colour pages only), as a part of the page.
double ColourPart(const km::tools::PageImage& page);

}  // namespace pagetruth
