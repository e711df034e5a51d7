// Small text helpers of the driver: blanks trimmed by the character classes of the system
// locale, the decimal point of a number text swapped with the user's decimal separator, and the
// localised texts of a window and its children.
#pragma once

#include <cstdint>

#include "platform/types.h"

class SDKDriverBaseC;

namespace km::driver {

// Remove blanks (spaces, tabs, line ends, no-break spaces) in place; both answer 0.
int32_t StripTrailingBlanks(char* pszText);
int32_t StripLeadingBlanks(char* pszText);

// The first character of the decimal separator of the kit runtime's current language, or -1
// when the system gives none.
int32_t GetLocaleDecimalSeparator();
// Replace the first "." with the separator, or the first separator with "."; false for a null
// text or without a separator, true otherwise (also when nothing was replaced).
bool ReplaceDotWithLocaleDecimal(char* pszText);
bool ReplaceLocaleDecimalWithDot(char* pszText);

// Whether the text holds a backslash, looked for character by character in the user's code page
// (a byte of a double-byte character is no backslash); false for null.
bool HasBackslash(const char* pszText);

// The last occurrence of the character, or null.
char* StrRChr(const char* pszText, int32_t iCharacter);

// Registers the window with the kit runtime and puts the localised texts into it and its
// direct children.
void LocalizeWindowTexts(HWND hWnd, SDKDriverBaseC* pDriver);

}  // namespace km::driver
