// Linguistic comparison of texts (CompareString, lstrcmp, lstrcmpi).
//
// Each character gets three weights: its primary weight (symbols sort before digits, digits before
// letters; a letter weighs as its unaccented lower-case form), its accent, and its case and width.
// Texts are compared on the primary weights first, then on the accents, then on case and width;
// the NORM_IGNORE flags drop the matching level or characters.
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text.h"
#include "text_internal.h"

using namespace km::platform::text;

namespace {

struct Weight {
  uint32_t primary;
  uint8_t accent;
  uint8_t caseAndWidth;
};

enum : uint32_t { kSymbols = 1u << 24, kDigits = 2u << 24, kLetters = 3u << 24 };

// Base letter and accent of U+00C0..U+00FF (upper case; lower case is the same +0x20).
struct Decomposed {
  char base;
  uint8_t accent;
};
constexpr Decomposed kLatin1[32] = {
    {'a', 1}, {'a', 2}, {'a', 3}, {'a', 4}, {'a', 5}, {'a', 6}, {'a', 9}, {'c', 7},
    {'e', 1}, {'e', 2}, {'e', 3}, {'e', 5}, {'i', 1}, {'i', 2}, {'i', 3}, {'i', 5},
    {'d', 8}, {'n', 4}, {'o', 1}, {'o', 2}, {'o', 3}, {'o', 4}, {'o', 5}, {0, 0},
    {'o', 8}, {'u', 1}, {'u', 2}, {'u', 3}, {'u', 5}, {'y', 2}, {'t', 9}, {'s', 10},
};

// The weights of one character; false for a symbol that NORM_IGNORESYMBOLS drops.
bool WeighOne(char16_t c, DWORD flags, Weight& w) {
  uint8_t width = 0;
  if (c >= 0xFF01 && c <= 0xFF5E) {  // full-width forms of ASCII
    c = static_cast<char16_t>(c - 0xFEE0);
    width = 2;
  } else if (c == 0x3000) {
    c = u' ';
    width = 2;
  }
  char16_t lower = ToLower(c);
  uint8_t upper = lower != c ? 1 : 0;
  w = Weight{0, 0, static_cast<uint8_t>(upper | width)};
  if (IsDigit(c)) {
    w.primary = kDigits | c;
  } else if (IsLetter(c)) {
    char16_t base = lower;
    if (lower >= 0xE0 && lower <= 0xFF && lower != 0xF7) {
      const auto& d = kLatin1[(lower == 0xFF ? 0xFD : lower) - 0xE0];
      if (d.base) {
        base = static_cast<char16_t>(d.base);
        w.accent = lower == 0xFF ? 5 : d.accent;
      }
    } else if (lower == 0xDF) {
      base = u's';
      w.accent = 10;
    }
    w.primary = kLetters | base;
  } else {
    if (flags & NORM_IGNORESYMBOLS) return false;
    w.primary = kSymbols | c;
  }
  return true;
}

// One text's weights, a character at a time. `Unit` is char16_t, or char for a text that is all
// ASCII (the same characters in every code page). Comparing walks the texts instead of weighing
// them into buffers first: tags are looked up by name thousands of times per scan.
template <class Unit>
class WeightWalk {
 public:
  WeightWalk(const Unit* s, size_t n, DWORD flags) : m_p(s), m_end(s + n), m_flags(flags) {}
  bool Next(Weight& w) {
    while (m_p != m_end) {
      char16_t c = static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(*m_p++));
      if (WeighOne(c, m_flags, w)) return true;
    }
    return false;
  }

 private:
  const Unit* m_p;
  const Unit* m_end;
  DWORD m_flags;
};

// Compares one level of the weights: the first difference decides, else the shorter text is less.
// Returns -1, 0 or 1.
template <class Unit, class Key>
int CompareLevel(const Unit* s1, size_t n1, const Unit* s2, size_t n2, DWORD flags, Key key) {
  WeightWalk<Unit> a(s1, n1, flags), b(s2, n2, flags);
  Weight wa, wb;
  for (;;) {
    bool more1 = a.Next(wa), more2 = b.Next(wb);
    if (!more1 || !more2) return more1 == more2 ? 0 : (more1 ? 1 : -1);
    uint32_t ka = key(wa), kb = key(wb);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
}

template <class Unit>
int Compare(DWORD flags, const Unit* s1, size_t n1, const Unit* s2, size_t n2) {
  int r = CompareLevel(s1, n1, s2, n2, flags, [](const Weight& w) { return w.primary; });
  if (r == 0 && !(flags & NORM_IGNORENONSPACE))
    r = CompareLevel(s1, n1, s2, n2, flags, [](const Weight& w) { return uint32_t{w.accent}; });
  uint8_t mask = static_cast<uint8_t>(((flags & NORM_IGNORECASE) ? 0 : 1) |
                                      ((flags & NORM_IGNOREWIDTH) ? 0 : 2));
  if (r == 0 && mask) {
    // Case and width: lower case before upper case, as in a dictionary. The texts weigh the same
    // length here, so the level's length rule never decides.
    r = CompareLevel(s1, n1, s2, n2, flags,
                     [mask](const Weight& w) { return uint32_t{static_cast<uint8_t>(w.caseAndWidth & mask)}; });
  }
  return r + 2;
}

constexpr DWORD kKnownFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                              NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | SORT_STRINGSORT;

template <class Unit>
size_t LengthOf(const Unit* s, int count) {
  if (count >= 0) {
    // A counted text still ends at an embedded terminator.
    size_t n = 0;
    while (n < static_cast<size_t>(count) && s[n]) ++n;
    return n;
  }
  return std::char_traits<Unit>::length(s);
}

bool IsAscii(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii &= static_cast<unsigned char>(c) < 0x80;
  return ascii;
}

int CompareAnsi(DWORD flags, LPCSTR a, int na, LPCSTR b, int nb) {
  std::string_view sa(a, LengthOf(a, na)), sb(b, LengthOf(b, nb));
  if (IsAscii(sa) && IsAscii(sb)) return Compare(flags, sa.data(), sa.size(), sb.data(), sb.size());
  auto wa = km::platform::ToUtf16(sa);
  auto wb = km::platform::ToUtf16(sb);
  return Compare(flags, wa.data(), wa.size(), wb.data(), wb.size());
}

}  // namespace

int CompareString(LCID, DWORD dwCmpFlags, const char16_t* lpString1, int cchCount1,
                  const char16_t* lpString2, int cchCount2) {
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwCmpFlags & ~kKnownFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return Compare(dwCmpFlags, lpString1, LengthOf(lpString1, cchCount1), lpString2,
                 LengthOf(lpString2, cchCount2));
}

int CompareString(LCID, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                  int cchCount2) {
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwCmpFlags & ~kKnownFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return CompareAnsi(dwCmpFlags, lpString1, cchCount1, lpString2, cchCount2);
}

int lstrcmp(LPCSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return lpString1 == lpString2 ? 0 : (lpString1 ? 1 : -1);
  return CompareAnsi(0, lpString1, -1, lpString2, -1) - 2;
}

int lstrcmpi(LPCSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return lpString1 == lpString2 ? 0 : (lpString1 ? 1 : -1);
  return CompareAnsi(NORM_IGNORECASE, lpString1, -1, lpString2, -1) - 2;
}
