// Value texts of the scan-area, margin and resolution settings.
#include "driver/settings/ScanAreaTexts.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/object/TextHelpers.h"
#include "kit/tags/SDKTagDriverC.h"

namespace {

// One conversion of a format: where it starts, its length, and its text ("%3.1f").
struct Conversion {
  size_t at = 0;
  size_t length = 0;
};

// The conversions of a format ("%%" is none); false when one is cut off or of a kind other
// than those given (d and f for a number, s for a text).
bool FindConversions(const std::string& format, std::vector<Conversion>& found, const char* pszKinds = "df") {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && (format[j] == '-' || format[j] == '+' || format[j] == ' ' || format[j] == '#' ||
                                 format[j] == '0' || format[j] == '.' || (format[j] >= '1' && format[j] <= '9')))
      ++j;
    if (j >= format.size() || !std::strchr(pszKinds, format[j])) return false;
    found.push_back({i, j + 1 - i});
    i = j;
  }
  return true;
}

// The literal parts of a format, "%%" read as one '%'.
std::string Literal(const std::string& part) {
  std::string text;
  for (size_t i = 0; i < part.size(); ++i) {
    text += part[i];
    if (part[i] == '%' && i + 1 < part.size() && part[i + 1] == '%') ++i;
  }
  return text;
}

}  // namespace

namespace km::driver {

std::string FormatLocalisedNumber(SDKTagDriverC& driver, const char* pszLiteral, double dValue) {
  const std::string literal(pszLiteral ? pszLiteral : "");
  std::vector<Conversion> own;
  if (!FindConversions(literal, own) || own.size() != 1) return literal;
  const std::string conversion = literal.substr(own[0].at, own[0].length);

  std::string format = literal;
  Conversion at = own[0];
  const char* localised = driver.LocaliseText(pszLiteral);
  if (localised) {
    const std::string translated(localised);
    std::vector<Conversion> found;
    if (FindConversions(translated, found) && found.size() == 1 &&
        translated.compare(found[0].at, found[0].length, conversion) == 0) {
      format = translated;
      at = found[0];
    }
  }

  // The conversion comes from the driver's own literal, never from a translation.
  char number[64];
  if (conversion.back() == 'd') {
    std::snprintf(number, sizeof number, conversion.c_str(), static_cast<int>(dValue));
  } else {
    std::snprintf(number, sizeof number, conversion.c_str(), dValue);
  }
  return Literal(format.substr(0, at.at)) + number + Literal(format.substr(at.at + at.length));
}

std::string FormatLocalisedText(SDKTagDriverC& driver, const char* pszLiteral, const char* pszInsert) {
  const std::string literal(pszLiteral ? pszLiteral : "");
  const std::string insert(pszInsert ? pszInsert : "");
  std::vector<Conversion> own;
  if (!FindConversions(literal, own, "s") || own.size() != 1 || own[0].length != 2) return literal;
  std::string format = literal;
  Conversion at = own[0];
  if (const char* localised = driver.LocaliseText(pszLiteral)) {
    const std::string translated(localised);
    std::vector<Conversion> found;
    if (FindConversions(translated, found, "s") && found.size() == 1 && found[0].length == 2) {
      format = translated;
      at = found[0];
    }
  }
  return Literal(format.substr(0, at.at)) + insert + Literal(format.substr(at.at + at.length));
}

std::string WithLocaleDecimal(std::string text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  ReplaceDotWithLocaleDecimal(buffer.data());
  return std::string(buffer.data());
}

}  // namespace km::driver
