// Value texts of the scan-area, margin and resolution settings and the driver's boxes: a
// localised format with one number or one text in it, and the decimal separator of the user's
// locale in place of the dot.
#pragma once

#include <string>

class SDKTagDriverC;

namespace km::driver {

// The localised form of pszLiteral, a format with exactly one numeric conversion ("%d dpi",
// "%3.1fcm", "%4.2f\"" ...), with the value put in by the literal's own conversion ("%d"
// truncates). A translation whose conversions are not exactly that one conversion gives way to
// the literal, so a translated text never acts as a format.
std::string FormatLocalisedNumber(SDKTagDriverC& driver, const char* pszLiteral, double dValue);

// The localised form of pszLiteral, a text with exactly one "%s", with the insert put in its
// place as it stands (a '%' in it is no conversion). A translation that is not a text of that
// one "%s" gives way to the literal.
std::string FormatLocalisedText(SDKTagDriverC& driver, const char* pszLiteral, const char* pszInsert);

// The text with its first '.' replaced by the user locale's decimal separator.
std::string WithLocaleDecimal(std::string text);

}  // namespace km::driver
