// Linguistic comparison of texts (CompareString, lstrcmp, lstrcmpi).
//
// Each character gets three weights: its primary weight (symbols sort before digits, digits before
// letters; a letter weighs as its unaccented lower-case form), its accent, and its case and width.
// Texts are compared on the primary weights first, then on the accents, then on case and width;
// the NORM_IGNORE flags drop the matching level or characters.
#include <string>
#include <vector>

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

std::vector<Weight> Weigh(const char16_t* s, size_t n, DWORD flags) {
  std::vector<Weight> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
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
    Weight w{0, 0, static_cast<uint8_t>(upper | width)};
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
      if (flags & NORM_IGNORESYMBOLS) continue;
      w.primary = kSymbols | c;
    }
    out.push_back(w);
  }
  return out;
}

int CompareLevel(const std::vector<Weight>& a, const std::vector<Weight>& b,
                 uint32_t (*key)(const Weight&)) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint32_t ka = key(a[i]), kb = key(b[i]);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int Compare(DWORD flags, const char16_t* s1, size_t n1, const char16_t* s2, size_t n2) {
  auto a = Weigh(s1, n1, flags);
  auto b = Weigh(s2, n2, flags);
  int r = CompareLevel(a, b, [](const Weight& w) { return w.primary; });
  if (r == 0 && !(flags & NORM_IGNORENONSPACE))
    r = CompareLevel(a, b, [](const Weight& w) { return uint32_t{w.accent}; });
  uint8_t mask = static_cast<uint8_t>(((flags & NORM_IGNORECASE) ? 0 : 1) |
                                      ((flags & NORM_IGNOREWIDTH) ? 0 : 2));
  if (r == 0 && mask) {
    // Case and width: lower case before upper case, as in a dictionary.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n && r == 0; ++i) {
      uint8_t ka = a[i].caseAndWidth & mask, kb = b[i].caseAndWidth & mask;
      if (ka != kb) r = ka < kb ? -1 : 1;
    }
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

int CompareAnsi(DWORD flags, LPCSTR a, int na, LPCSTR b, int nb) {
  auto wa = km::platform::ToUtf16(std::string_view(a, LengthOf(a, na)));
  auto wb = km::platform::ToUtf16(std::string_view(b, LengthOf(b, nb)));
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
