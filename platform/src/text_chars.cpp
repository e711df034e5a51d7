// Character tables, case mapping and the character functions of 8-bit texts (code page 1252).
#include <cstring>

#include "platform/text.h"
#include "text_internal.h"

namespace km::platform::text {
namespace {

// 0x80..0x9F of code page 1252.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// Outside 0x80..0x9F a byte equals its Unicode value, so only that range needs the table: 0x80
// gives 0x20AC, while 0xE9 stays 0xE9.
char16_t Decode1252(uint8_t byte) {
  return byte >= 0x80 && byte < 0xA0 ? k1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

// The reverse of Decode1252, or -1 when the page lacks the character. Units 0x80..0x9F must be
// found in the table too: 0x81 is there and encodes to itself, but 0x80 is not and gives -1.
int Encode1252(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int i = 0; i < 32; ++i)
    if (k1252High[i] == unit) return 0x80 + i;
  return -1;
}

char16_t ToLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 0x20;
  if (c < 0xC0) return c;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no case.
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;
  // In the paired ranges upper and lower case are neighbours. The parity of the capital flips
  // after 0x138, so these ranges cannot be merged: 0x100 goes to 0x101, but 0x139 goes to 0x13A.
  if (c >= 0x100 && c <= 0x137) return c | 1;                // pairs: even upper
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;  // pairs: odd upper
  if (c >= 0x14A && c <= 0x177) return c | 1;
  // This capital lies far from its small letter 0xFF, so it needs a line of its own; ToUpper has
  // the matching one.
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;  // Greek
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;                // Cyrillic
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;  // full-width Latin
  return c;
}

char16_t ToUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x137) return c & ~1;
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c : c - 1;
  if (c >= 0x14A && c <= 0x177) return c & ~1;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c : c - 1;
  // 0x3C2 is the final sigma. Subtracting 0x20 would give 0x3A2, the gap that ToLower also skips.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

bool IsLetter(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x370 && c <= 0x52F) return true;  // Greek, Cyrillic
  if (c >= 0xFF21 && c <= 0xFF3A) return true;
  if (c >= 0xFF41 && c <= 0xFF5A) return true;
  // The range stops before the surrogates, so half of a pair is never a letter.
  return c >= 0x3040 && c < 0xD800;  // kana, CJK, Hangul
}

bool IsDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= 0xFF10 && c <= 0xFF19); }

}  // namespace km::platform::text

using namespace km::platform::text;

namespace {

// Goes through UTF-16 so that one pair of case functions serves both widths. Byte 0xFF decodes to
// 0xFF, is raised to 0x178 and encodes as 0x9F.
char Map1252(char ch, char16_t (*map)(char16_t)) {
  int b = Encode1252(map(Decode1252(static_cast<uint8_t>(ch))));
  return b < 0 ? ch : static_cast<char>(b);  // no counterpart in the code page: unchanged
}

char16_t Wide(CHAR ch) { return Decode1252(static_cast<uint8_t>(ch)); }

// A pointer with nothing above its low 16 bits is taken as a character passed by value, not as an
// address. Null passes this test as well, so CaseText handles null first.
bool IsCharacterValue(LPCSTR p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

LPSTR CaseText(LPSTR text, char16_t (*map)(char16_t)) {
  if (!text) return nullptr;
  if (IsCharacterValue(text)) {
    char c = Map1252(static_cast<char>(reinterpret_cast<ULONG_PTR>(text) & 0xFF), map);
    // The cast through uint8_t prevents sign extension: 0xC9 must come back as 0xC9, not as a
    // pointer with all its high bits set.
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<uint8_t>(c)));
  }
  for (char* p = text; *p; ++p) *p = Map1252(*p, map);
  return text;
}

// The length alone ends the loop; a zero byte inside the buffer does not stop it.
DWORD CaseBuffer(LPSTR text, DWORD length, char16_t (*map)(char16_t)) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = Map1252(text[i], map);
  return length;
}

}  // namespace

int lstrlen(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }

LPSTR lstrcpyn(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  if (!lpString1 || !lpString2 || iMaxLength <= 0) return nullptr;
  int i = 0;
  // One place is kept for the terminator, so the result is always terminated: a maximum of 4
  // copies "abc" from "abcdef".
  for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = '\0';
  return lpString1;
}

LPSTR CharNext(LPCSTR lpsz) {
  if (!lpsz) return nullptr;
  // At the terminator the pointer stays put, so repeated calls cannot run past the end of the
  // text.
  return const_cast<LPSTR>(*lpsz ? lpsz + 1 : lpsz);
}

LPSTR CharPrev(LPCSTR lpszStart, LPCSTR lpszCurrent) {
  if (!lpszCurrent) return nullptr;
  return const_cast<LPSTR>(lpszCurrent > lpszStart ? lpszCurrent - 1 : lpszCurrent);
}

LPSTR CharUpper(LPSTR lpsz) { return CaseText(lpsz, ToUpper); }
LPSTR CharLower(LPSTR lpsz) { return CaseText(lpsz, ToLower); }
DWORD CharUpperBuff(LPSTR lpsz, DWORD cchLength) { return CaseBuffer(lpsz, cchLength, ToUpper); }
DWORD CharLowerBuff(LPSTR lpsz, DWORD cchLength) { return CaseBuffer(lpsz, cchLength, ToLower); }

BOOL IsCharAlpha(CHAR ch) { return IsLetter(Wide(ch)) ? TRUE : FALSE; }
BOOL IsCharAlphaNumeric(CHAR ch) { return IsLetter(Wide(ch)) || IsDigit(Wide(ch)) ? TRUE : FALSE; }
BOOL IsCharUpper(CHAR ch) {
  char16_t c = Wide(ch);
  // A letter counts as upper case when lowering changes it, so letters without case are neither
  // upper nor lower here.
  return IsLetter(c) && ToLower(c) != c ? TRUE : FALSE;
}
BOOL IsCharLower(CHAR ch) {
  char16_t c = Wide(ch);
  // Sharp s, micro and the ordinal indicators are lower case without a capital in the code page.
  bool caseless = c == 0xDF || c == 0xB5 || c == 0xAA || c == 0xBA;
  return IsLetter(c) && (ToUpper(c) != c || caseless) ? TRUE : FALSE;
}
