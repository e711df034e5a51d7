// Tables the driver's page-size lookups search: a model's own page sizes and pairs of names
// that stand for one size. Each table ends with an entry whose first name is null.
#pragma once

#include <cstdint>

struct PageSizeTableEntry {
  const char* pszName;
  const char* pszWidth;   // a number with its unit, as "8.5in" or "21.0cm"
  const char* pszLength;
};

struct PageSizeAliasEntry {
  const char* pszFirst;
  const char* pszSecond;
  int32_t lValue;
};
