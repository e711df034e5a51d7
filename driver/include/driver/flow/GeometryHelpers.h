// Geometry helpers of the page flow: inch values held on the scanner's 1/12000-inch grid with
// 16-bit terms, orientation codes and their angles, and points and rectangles turned by a
// quarter turn inside a frame, in pixels and in inches.
//
// Orientation codes 1, 2, 3, 4 stand for 0, 90, 180 and 270 degrees; any other code counts as
// 0. A frame is the size of the area a point turns in: width then length. The rotation helpers
// take the angles 0, 90, 180 and 270; any other angle leaves the point where it is.
#pragma once

#include <cstdint>

#include "kit/tags/SDKRatC.h"
#include "platform/ui/geometry.h"

namespace km::driver {

// A point in inches.
struct InchPoint {
  SDKRatC x{0, 1};
  SDKRatC y{0, 1};
};

// A rectangle in inches: left, top, right, bottom.
struct InchRect {
  SDKRatC left{0, 1};
  SDKRatC top{0, 1};
  SDKRatC right{0, 1};
  SDKRatC bottom{0, 1};
};

// The value on the 1/12000-inch grid (rounded down after adding 0.0005 of a grid step), its terms
// then halved together until both lie in -32768..32767. A zero numerator comes back unchanged;
// the halved terms are not reduced again (40001/12000 gives 20000/6000).
SDKRatC NormalizeRational(const SDKRatC& value);

// 0, 90, 180 or 270 degrees.
int32_t OrientationToAngle(int32_t lCode);
// The angle of `to` less that of `from`, in 0..359.
int32_t OrientationAngleDiff(int32_t lFrom, int32_t lTo);

// A point turned inside a frame of cx x cy: 90 degrees takes (x, y) to (cy - y, x), 180 to
// (cx - x, cy - y), 270 to (y, cx - x). The point is changed in place and returned.
POINT& RotatePoint(int32_t cx, int32_t cy, POINT& point, int32_t lAngle);
// Both corners turned, then put back in left-top, right-bottom order; nonzero (0 for null).
int32_t RotateRect(int32_t cx, int32_t cy, RECT* pRect, int32_t lAngle);
// Turned by the angle between two orientation codes.
int32_t RotateRectByOrientation(int32_t cx, int32_t cy, RECT* pRect, int32_t lFrom, int32_t lTo);

// The same in inches; both coordinates go through NormalizeRational afterwards.
InchPoint& RotateInchPoint(const SDKRatC& cx, const SDKRatC& cy, InchPoint& point, int32_t lAngle);
// False for a missing rectangle.
bool RotateInchRect(const SDKRatC& cx, const SDKRatC& cy, InchRect* pRect, int32_t lAngle);
bool RotateInchRectByOrientation(const SDKRatC& cx, const SDKRatC& cy, InchRect* pRect, int32_t lFrom, int32_t lTo);

// Each value stored through NormalizeRational; false (nothing stored) for a missing target.
bool SetInchPoint(InchPoint* pPoint, const SDKRatC& x, const SDKRatC& y);
bool SetInchRect(InchRect* pRect, const SDKRatC& left, const SDKRatC& top, const SDKRatC& right,
                 const SDKRatC& bottom);

}  // namespace km::driver
