// The grid of inch values, orientation angles and quarter turns of points and rectangles.
#include "driver/flow/GeometryHelpers.h"

#include <cmath>
#include <utility>

namespace km::driver {

namespace {

constexpr int32_t kGridDenominator = 12000;
constexpr double kGridRounding = 0.0005;
// The largest inch value the grid keeps: its terms halved to 16 bits still leave a denominator of
// at least 1 (a scanner reporting a basic resolution of 1 makes its width millions of inches).
constexpr double kGridLimitInches = 20000.0;
constexpr int32_t kTermMin = -32768;
constexpr int32_t kTermMax = 32767;

bool OutsideSixteenBits(int32_t lTerm) { return lTerm < kTermMin || lTerm > kTermMax; }

// a > b for two rationals, by their cross products.
bool GreaterByCross(const SDKRatC& a, const SDKRatC& b) {
  return static_cast<int64_t>(a.GetNumerator()) * b.GetDenominator() >
         static_cast<int64_t>(b.GetNumerator()) * a.GetDenominator();
}

}  // namespace

SDKRatC NormalizeRational(const SDKRatC& value) {
  if (value.GetNumerator() == 0) return SDKRatC(SDKHostRational{value.GetNumerator(), value.GetDenominator()});
  const double x = static_cast<double>(value.GetNumerator()) / static_cast<double>(value.GetDenominator());
  // Past the bound (a zero denominator's NaN too) the value is the bound itself, a whole inch
  // count that halving to 16 bits keeps.
  double grid = kGridLimitInches * kGridDenominator;
  if (!(x > -kGridLimitInches)) {
    grid = -grid;
  } else if (x < kGridLimitInches) {
    grid = std::trunc(x * kGridDenominator + kGridRounding);
  }
  const SDKRatC reduced(static_cast<int32_t>(grid), kGridDenominator);
  int32_t num = reduced.GetNumerator();
  int32_t den = reduced.GetDenominator();
  while (OutsideSixteenBits(num) || OutsideSixteenBits(den)) {
    num /= 2;
    den /= 2;
  }
  // The halved terms are kept as they are.
  return SDKRatC(SDKHostRational{num, den});
}

int32_t OrientationToAngle(int32_t lCode) {
  switch (lCode) {
    case 2: return 90;
    case 3: return 180;
    case 4: return 270;
    default: return 0;
  }
}

int32_t OrientationAngleDiff(int32_t lFrom, int32_t lTo) {
  const int32_t diff = OrientationToAngle(lTo) - OrientationToAngle(lFrom);
  return diff < 0 ? diff + 360 : diff;
}

POINT& RotatePoint(int32_t cx, int32_t cy, POINT& point, int32_t lAngle) {
  const LONG x = point.x;
  const LONG y = point.y;
  switch (lAngle) {
    case 90: point = {cy - y, x}; break;
    case 180: point = {cx - x, cy - y}; break;
    case 270: point = {y, cx - x}; break;
    default: break;
  }
  return point;
}

int32_t RotateRect(int32_t cx, int32_t cy, RECT* pRect, int32_t lAngle) {
  if (!pRect) return 0;
  POINT first{pRect->left, pRect->top};
  POINT second{pRect->right, pRect->bottom};
  RotatePoint(cx, cy, first, lAngle);
  RotatePoint(cx, cy, second, lAngle);
  if (second.x < first.x) std::swap(first.x, second.x);
  if (second.y < first.y) std::swap(first.y, second.y);
  *pRect = {first.x, first.y, second.x, second.y};
  return 1;
}

int32_t RotateRectByOrientation(int32_t cx, int32_t cy, RECT* pRect, int32_t lFrom, int32_t lTo) {
  return RotateRect(cx, cy, pRect, OrientationAngleDiff(lFrom, lTo));
}

InchPoint& RotateInchPoint(const SDKRatC& cx, const SDKRatC& cy, InchPoint& point, int32_t lAngle) {
  const SDKRatC x = point.x;
  const SDKRatC y = point.y;
  switch (lAngle) {
    case 90:
      point.x = cy - y;
      point.y = x;
      break;
    case 180:
      point.x = cx - x;
      point.y = cy - y;
      break;
    case 270:
      point.x = y;
      point.y = cx - x;
      break;
    default:
      SetInchPoint(&point, x, y);
      break;
  }
  point.x = NormalizeRational(point.x);
  point.y = NormalizeRational(point.y);
  return point;
}

bool RotateInchRect(const SDKRatC& cx, const SDKRatC& cy, InchRect* pRect, int32_t lAngle) {
  if (!pRect) return false;
  InchPoint first, second;
  SetInchPoint(&first, pRect->left, pRect->top);
  SetInchPoint(&second, pRect->right, pRect->bottom);
  RotateInchPoint(cx, cy, first, lAngle);
  RotateInchPoint(cx, cy, second, lAngle);
  if (GreaterByCross(first.x, second.x)) std::swap(first.x, second.x);
  if (GreaterByCross(first.y, second.y)) std::swap(first.y, second.y);
  return SetInchRect(pRect, first.x, first.y, second.x, second.y);
}

bool RotateInchRectByOrientation(const SDKRatC& cx, const SDKRatC& cy, InchRect* pRect, int32_t lFrom, int32_t lTo) {
  return RotateInchRect(cx, cy, pRect, OrientationAngleDiff(lFrom, lTo));
}

bool SetInchPoint(InchPoint* pPoint, const SDKRatC& x, const SDKRatC& y) {
  if (!pPoint) return false;
  pPoint->x = NormalizeRational(x);
  pPoint->y = NormalizeRational(y);
  return true;
}

bool SetInchRect(InchRect* pRect, const SDKRatC& left, const SDKRatC& top, const SDKRatC& right,
                 const SDKRatC& bottom) {
  if (!pRect) return false;
  pRect->left = NormalizeRational(left);
  pRect->top = NormalizeRational(top);
  pRect->right = NormalizeRational(right);
  pRect->bottom = NormalizeRational(bottom);
  return true;
}

}  // namespace km::driver
