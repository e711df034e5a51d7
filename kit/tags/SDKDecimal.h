// Reading decimal integers out of texts, as the value texts and settings entries write them.
#pragma once

#include <cstdint>

namespace sdk_detail {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsSpace(char c) { return IsBlank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Leading white space, an optional sign, then digits up to the first non-digit; no digits give 0.
// A number beyond the 32-bit range reads as the nearest 32-bit value. *ppEnd (when given) points
// after the last character used (at the start when there were no digits).
inline int32_t ReadDecimal(const char* pszText, const char** ppEnd = nullptr) {
  const char* p = pszText ? pszText : "";
  const char* start = p;
  while (IsSpace(*p)) ++p;
  bool bNegative = false;
  if (*p == '+' || *p == '-') bNegative = *p++ == '-';
  if (!IsDigit(*p)) {
    if (ppEnd) *ppEnd = start;
    return 0;
  }
  int64_t v = 0;
  for (; IsDigit(*p); ++p) {
    if (v <= INT64_C(0x80000000)) v = v * 10 + (*p - '0');
  }
  if (ppEnd) *ppEnd = p;
  if (bNegative) return v >= INT64_C(0x80000000) ? INT32_MIN : static_cast<int32_t>(-v);
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace sdk_detail
