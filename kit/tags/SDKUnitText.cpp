// Length texts: formatting an inch rational in a unit, and parsing a length text into inches.
#include "kit/tags/SDKUnitText.h"

#include <cstdio>

#include "SDKDecimal.h"
#include "kit/base/ZonCodes.h"

namespace {

// Formats a length in inches as text in a chosen unit, and parses a length text back into an inch
// rational. Parsing runs left to right over a number, an optional fraction and an optional unit
// suffix. The conversion to inches comes last, so every form of number shares it.
std::string Format(const char* pszFormat, double v) {
  char text[64];
  std::snprintf(text, sizeof text, pszFormat, v);
  return text;
}

std::string Format(const char* pszFormat, int32_t a, int32_t b = 0, int32_t c = 0) {
  char text[64];
  std::snprintf(text, sizeof text, pszFormat, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
  return text;
}

bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Digits at p as a number no larger than INT32_MAX (larger numbers stop growing there).
int32_t ReadDigits(const char*& p) {
  int64_t v = 0;
  for (; sdk_detail::IsDigit(*p); ++p) {
    v = v * 10 + (*p - '0');
    // Clamping after each digit keeps the next multiplication by 10 far inside 64 bits.
    if (v > INT32_MAX) v = INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

void SkipBlanks(const char*& p) {
  while (sdk_detail::IsBlank(*p)) ++p;
}

}  // namespace

std::string SDKRationalToUnitText(const SDKRatC& ratInches, int32_t iUnit) {
  const SDKRatC value(ratInches);  // a copy is normalised: its denominator is not 0
  const double inches = static_cast<double>(value.GetNumerator()) / value.GetDenominator();
  switch (iUnit) {
    case SDK_UNIT_INCHES: {
      const int32_t w = value.ToLong();
      const SDKRatC f = value - SDKRatC(w);
      if (f.GetNumerator() == 0) return Format("%d\"", w);
      // Below one inch a fraction is written whatever its denominator; above, only with a power of
      // two: 1/3 gives 1/3", 3/2 gives 1 1/2" and 4/3 gives 1.33333".
      if (w == 0) return Format("%d/%d\"", f.GetNumerator(), f.GetDenominator());
      if (IsPowerOfTwo(f.GetDenominator())) return Format("%d %d/%d\"", w, f.GetNumerator(), f.GetDenominator());
      return Format("%g\"", inches);
    }
    case SDK_UNIT_CENTIMETRES:
      return Format("%gcm", inches * 2.54);
    case SDK_UNIT_POINTS:
      return Format("%gpt", inches * 72);
    default:
      // Pixels end here too, as they would need a resolution, which this function is not given.
      throw ZON_ERR_PARAM;
  }
}

SDKRatC SDKTextToRational(const char* pszText, int32_t iDefaultUnit, const SDKRatC& ratResolution) {
  const char* p = pszText ? pszText : "";
  SkipBlanks(p);

  int32_t w = 0;
  for (; sdk_detail::IsDigit(*p); ++p) {
    w = w * 10 + (*p - '0');
    // The cap is returned at once, so a unit after such a number has no effect.
    if (w > SDK_TEXT_LENGTH_CAP) return SDKRatC(SDK_TEXT_LENGTH_CAP, 1);
  }

  SDKRatC value(w);
  if (*p == '.') {
    ++p;
    int32_t f = 0;
    int32_t s = 1;
    // At most eight decimals are taken, which keeps f and s within int32_t. For "2.25" the loop
    // ends with f = 25 and s = 100.
    for (; sdk_detail::IsDigit(*p) && s < 100000000; ++p) {
      f = f * 10 + (*p - '0');
      s *= 10;
    }
    value = SDKRatC::AddDirect(SDKRatC(w), SDKRatC(f, s));
  } else if (*p == '/') {
    ++p;
    value = SDKRatC(w, ReadDigits(p));
  } else if (sdk_detail::IsBlank(*p)) {
    SkipBlanks(p);
    if (sdk_detail::IsDigit(*p)) {
      const int32_t lNumerator = ReadDigits(p);
      // A second number must be a fraction: "1 1/2" is read, "1 2" is refused.
      if (*p != '/') throw ZON_ERR_PARAM;
      ++p;
      const int32_t lDenominator = ReadDigits(p);
      value = SDKRatC::AddDirect(SDKRatC(w), SDKRatC(lNumerator, lDenominator));
    }
  }

  SkipBlanks(p);
  int32_t iUnit = iDefaultUnit;
  // Only the first characters are compared, so "in" and "inch" are the same; an unknown suffix
  // leaves the default unit.
  if (p[0] == '"' || (p[0] == 'i' && p[1] == 'n')) {
    iUnit = SDK_UNIT_INCHES;
  } else if (p[0] == 'c' && p[1] == 'm') {
    iUnit = SDK_UNIT_CENTIMETRES;
  } else if (p[0] == 'p' && p[1] == 't') {
    iUnit = SDK_UNIT_POINTS;
  } else if (p[0] == 'p' && p[1] == 'i') {
    iUnit = SDK_UNIT_PIXELS;
  }

  switch (iUnit) {
    case SDK_UNIT_CENTIMETRES:
      // 100/254 is 1/2.54 in whole numbers: 5.08 cm gives 508/100 * 100/254 = 2 inches.
      return value * SDKRatC(100, 254);
    case SDK_UNIT_POINTS:
      return value * SDKRatC(1, 72);
    case SDK_UNIT_PIXELS:
      return value / ratResolution;
    default:
      return value;
  }
}
