// The rotation library's work: the paper's size from its corners and the bilinear mapping of the
// corner quadrilateral onto a rectangle of the destination.
#pragma once

#include <cstdint>

namespace km::imgspin {

// A point in pixels of the source (corner points lie on pixel edges: an upright page of w x h
// pixels has its corners at (0, 0), (w, 0), (0, h), (w, h)).
struct Corner {
  double x;
  double y;
};

struct Quad {
  Corner leftTop;
  Corner rightTop;
  Corner leftBottom;
  Corner rightBottom;
};

// The paper's width and height: the mean lengths of the top and bottom edges and of the left
// and right edges, rounded.
void PaperSizeOf(const Quad& quad, int32_t* pcx, int32_t* pcy);

// One image as the mapping reads or writes it. bitsPerPixel 8 (grey) or 24 (pixel order).
struct Plane {
  uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t lineBytes;
};

// Maps the quadrilateral of src onto the rectangle [0, rectWidth) x [0, rectHeight) of dst, and
// writes the part of it inside [0, outWidth) x [0, outHeight): each destination pixel centre is
// placed in the quadrilateral bilinearly and the source is sampled bilinearly there. Pixels whose
// place lies outside the source keep what dst holds. False for a layout it does not handle.
bool MapQuad(const Plane& src, Plane& dst, int32_t bitsPerPixel, const Quad& quad, int32_t rectWidth,
             int32_t rectHeight, int32_t outWidth, int32_t outHeight);

}  // namespace km::imgspin
