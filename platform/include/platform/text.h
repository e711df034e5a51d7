// Texts and the user locale: locale information, comparison, character classes, conversion
// between 8-bit texts and UTF-16 (char16_t), and the system's texts for error codes.
//
// 8-bit texts are in the ANSI code page, 1252 (GetACP). UTF-16 texts are char16_t, never wchar_t.
// The user locale is a setting of the process (LocaleSettings): language 1033 and the language's
// own separators unless a host or a test sets others.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/types.h"

using LCTYPE = DWORD;


// Language and locale ids.
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3ff)
#define SUBLANGID(lgid) (static_cast<WORD>(lgid) >> 10)
#define MAKELCID(lgid, srtid)                             \
  ((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | \
   static_cast<DWORD>(static_cast<WORD>(lgid)))
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))
#define LANG_NEUTRAL 0x00
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_SPANISH 0x0a
#define LANG_FRENCH 0x0c
#define LANG_ITALIAN 0x10
#define LANG_JAPANESE 0x11
#define LANG_KOREAN 0x12
#define LANG_DUTCH 0x13
#define LANG_PORTUGUESE 0x16
#define LANG_CHINESE 0x04
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SORT_DEFAULT 0x0
#define LOCALE_NEUTRAL 0x0000u
#define LOCALE_INVARIANT 0x007Fu
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u

// GetLocaleInfo types and flags.
#define LOCALE_ILANGUAGE 0x00000001u
#define LOCALE_SLANGUAGE 0x00000002u
#define LOCALE_SABBREVLANGNAME 0x00000003u
#define LOCALE_SNATIVELANGNAME 0x00000004u
#define LOCALE_ICOUNTRY 0x00000005u
#define LOCALE_SCOUNTRY 0x00000006u
#define LOCALE_IDEFAULTCODEPAGE 0x0000000Bu
#define LOCALE_SLIST 0x0000000Cu
#define LOCALE_IMEASURE 0x0000000Du
#define LOCALE_SDECIMAL 0x0000000Eu
#define LOCALE_STHOUSAND 0x0000000Fu
#define LOCALE_SENGLANGUAGE 0x00001001u
#define LOCALE_SENGCOUNTRY 0x00001002u
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004u
#define LOCALE_SISO639LANGNAME 0x00000059u
#define LOCALE_SISO3166CTRYNAME 0x0000005Au
#define LOCALE_SNAME 0x0000005Cu
#define LOCALE_SSHORTDATE 0x0000001Fu
#define LOCALE_STIMEFORMAT 0x00001003u
#define LOCALE_S1159 0x00000028u
#define LOCALE_S2359 0x00000029u
#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_USE_CP_ACP 0x40000000u
#define LOCALE_RETURN_NUMBER 0x20000000u

// CompareString flags and results.
#define NORM_IGNORECASE 0x00000001u
#define NORM_IGNORENONSPACE 0x00000002u
#define NORM_IGNORESYMBOLS 0x00000004u
#define NORM_IGNOREKANATYPE 0x00010000u
#define NORM_IGNOREWIDTH 0x00020000u
#define SORT_STRINGSORT 0x00001000u
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// Code pages and conversion flags.
#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

// FormatMessage flags.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

namespace km::platform {

// The process's locale settings.
struct LocaleSettings {
  LANGID userLanguage = 1033;
  LANGID systemLanguage = 1033;
  std::string decimalSeparator;   // empty: the user language's own ("." for 1033)
  std::string thousandSeparator;  // empty: the user language's own ("," for 1033)
  std::string shortDateFormat;    // empty: the user language's own ("M/d/yyyy" for 1033)
  std::string timeFormat;         // empty: the user language's own ("h:mm:ss tt" for 1033)
};
LocaleSettings GetLocaleSettings();
// Refuses (false) a language the layer does not know; the settings then stay as they were.
bool SetLocaleSettings(const LocaleSettings& settings);
void ResetLocaleSettings();

// Whole-text conversions; CP_ACP is 1252. Unmappable characters become '?' / U+FFFD.
std::u16string ToUtf16(std::string_view text, UINT codePage = CP_ACP);
std::string FromUtf16(std::u16string_view text, UINT codePage = CP_ACP);

}  // namespace km::platform

// Characters written with the terminator; cchData 0 asks for the size. A number type with
// LOCALE_RETURN_NUMBER writes a DWORD. Unknown locale: ERROR_INVALID_PARAMETER; unknown type:
// ERROR_INVALID_FLAGS; short buffer: ERROR_INSUFFICIENT_BUFFER.
int GetLocaleInfo(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
LANGID GetUserDefaultLangID();
LCID GetUserDefaultLCID();
LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultLangID();
LCID GetSystemDefaultLCID();
LCID GetThreadLocale();
UINT GetACP();

// A date and a time as a locale writes them. The time given (null: the current local time) is
// checked: a date outside 1601-30827 or a field out of range gives ERROR_INVALID_PARAMETER (the
// day of the week is worked out, not read). lpFormat null takes the locale's own picture: its
// short date (LOCALE_SSHORTDATE) and its time format (LOCALE_STIMEFORMAT), with the user's
// overrides unless LOCALE_NOUSEROVERRIDE; a picture given allows no further flags. Pictures:
// d dd ddd dddd, M MM MMM MMMM, y yy yyyy, g gg (era) for a date; h hh H HH m mm s ss t tt for a
// time; text in single quotes ('' is a quote) and any other character stands as it is. Day and
// month names are the English ones. Answers the characters written with the terminator; cchDate
// 0 asks for the size; a short buffer gives 0 with ERROR_INSUFFICIENT_BUFFER, an unknown flag
// ERROR_INVALID_FLAGS.
#define DATE_SHORTDATE 0x00000001u
#define TIME_NOMINUTESORSECONDS 0x00000001u
#define TIME_NOSECONDS 0x00000002u
#define TIME_NOTIMEMARKER 0x00000004u
#define TIME_FORCE24HOURFORMAT 0x00000008u
int GetDateFormat(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCSTR lpFormat, LPSTR lpDateStr, int cchDate);
int GetTimeFormat(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCSTR lpFormat, LPSTR lpTimeStr, int cchTime);

// Linguistic comparison: symbols before digits before letters, accents and case as secondary and
// third differences. Lengths of -1 mean NUL-terminated. 0 with ERROR_INVALID_PARAMETER for a null
// text, ERROR_INVALID_FLAGS for an unknown flag.
int CompareString(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                  int cchCount2);
int CompareString(LCID Locale, DWORD dwCmpFlags, const char16_t* lpString1, int cchCount1,
                  const char16_t* lpString2, int cchCount2);
// -1, 0 or 1 by the user locale's comparison; a null text sorts first.
int lstrcmp(LPCSTR lpString1, LPCSTR lpString2);
int lstrcmpi(LPCSTR lpString1, LPCSTR lpString2);
int lstrlen(LPCSTR lpString);
// Copies at most iMaxLength - 1 characters and always terminates (iMaxLength >= 1).
LPSTR lstrcpyn(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);

LPSTR CharNext(LPCSTR lpsz);
LPSTR CharPrev(LPCSTR lpszStart, LPCSTR lpszCurrent);
// A text is converted in place; a value below 0x10000 is one character, answered converted.
LPSTR CharUpper(LPSTR lpsz);
LPSTR CharLower(LPSTR lpsz);
DWORD CharUpperBuff(LPSTR lpsz, DWORD cchLength);
DWORD CharLowerBuff(LPSTR lpsz, DWORD cchLength);
BOOL IsCharAlpha(CHAR ch);
BOOL IsCharAlphaNumeric(CHAR ch);
BOOL IsCharUpper(CHAR ch);
BOOL IsCharLower(CHAR ch);

// Code pages CP_ACP/1252, 28591 (Latin-1), 20127 (ASCII) and CP_UTF8. Counts include the
// terminator when the source length is -1; a destination size of 0 asks for the size.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        char16_t* lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const char16_t* lpWideCharStr,
                        int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                        LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);

// FORMAT_MESSAGE_FROM_SYSTEM (the layer's texts for its error codes) or FROM_STRING, with
// inserts %1..%99 (optionally %n!d!, !u!, !x!, !X!, !s!, !c!) taken from a DWORD_PTR array given
// with FORMAT_MESSAGE_ARGUMENT_ARRAY, or kept as written with FORMAT_MESSAGE_IGNORE_INSERTS.
// Escapes: %0 ends the text, %n line end, %% %. %! %t %r %b. Answers the characters written
// without the terminator; an unknown code gives 0 with ERROR_MR_MID_NOT_FOUND. This layer does
// not allocate the buffer (FORMAT_MESSAGE_ALLOCATE_BUFFER: ERROR_INVALID_PARAMETER).
DWORD FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                    LPSTR lpBuffer, DWORD nSize, va_list* Arguments);
