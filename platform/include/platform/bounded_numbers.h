// Numbers read from a settings file, a host profile or the registry, and the range each can
// safely take.
//
// Every layer that reads such numbers keeps one table of them, with rows of this shape: the key
// as the file or the registry names it, where it is read from, the range, the default (the value
// of a missing key) and what a value outside the range gets: the nearest end of the range, or the
// default (or, for a count of what an entry stores, the entry is skipped). A layer reads each of
// its numbers through its row, so nothing uses a number as the file holds it. The platform's own
// table is below; the kit and the driver keep theirs (and log a value that falls outside, which
// the platform has no log for).
//
// A row is found by its key when the program is compiled (RowOf in a consteval context): a key
// missing from its table does not compile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace km::platform {

enum class OutsideRange : uint8_t {
  Clamp,    // the nearest end of the range
  Default,  // the row's default (or the reader's, where the default is worked out when read)
  Skip,     // the entry that holds it is not read, as if it were missing (a count of stored values)
};

struct BoundedNumber {
  const char* pszKey;    // the key or value name
  const char* pszWhere;  // the file and section, or the registry key, it is read from
  int64_t llMin;
  int64_t llMax;
  int64_t llDefault;
  OutsideRange outside;
};

// The value a number read takes, and whether the number lay outside its row's range.
struct BoundedValue {
  int64_t llValue;
  bool bOutside;
};

// llDefault is the default of this read: the row's, or one worked out when the key is read (kept
// within the range itself).
constexpr BoundedValue TakeBounded(const BoundedNumber& row, int64_t llRead, int64_t llDefault) {
  if (llRead >= row.llMin && llRead <= row.llMax) return {llRead, false};
  if (row.outside != OutsideRange::Clamp) {
    const int64_t llKept = llDefault < row.llMin ? row.llMin : llDefault > row.llMax ? row.llMax : llDefault;
    return {llKept, true};
  }
  return {llRead < row.llMin ? row.llMin : row.llMax, true};
}

constexpr BoundedValue TakeBounded(const BoundedNumber& row, int64_t llRead) {
  return TakeBounded(row, llRead, row.llDefault);
}

// The log line of a value read outside its row's range: the key (or pszName, for a row that
// stands for a family of keys), where it is read from, the value, the range and what is taken.
inline std::string DescribeOutside(const BoundedNumber& row, const std::string& read, const std::string& taken,
                                   const char* pszName = nullptr) {
  return std::string(pszName ? pszName : row.pszKey) + " (" + row.pszWhere + ") = " + read + " is outside " +
         std::to_string(row.llMin) + ".." + std::to_string(row.llMax) + ": " + taken + " is taken";
}

// A number as a settings file writes it, read whole (ReadProfileNumber, profile.h): never wrapped
// into 32 bits before its row sees it.
struct ProfileNumber {
  int64_t llValue = 0;  // the number; one past the 64-bit range is held at that range's nearest end
  bool bWhole = true;   // the text is the number and nothing more
  std::string text;     // the value as the file writes it
};

// What a number read from a file takes by its row, and the log line it gets (empty: none): a
// number outside the range, named as the file writes it, and one whose text holds more than its
// number ("0x1000" or "1e6", read as 0 and 1 as the profile functions read them).
struct TakenNumber {
  int64_t llValue;
  std::string line;
};
inline TakenNumber TakeProfileNumber(const BoundedNumber& row, const ProfileNumber& read, int64_t llDefault,
                                     const char* pszName = nullptr) {
  const BoundedValue taken = TakeBounded(row, read.llValue, llDefault);
  TakenNumber result{taken.llValue, {}};
  if (read.bWhole) {
    if (taken.bOutside) result.line = DescribeOutside(row, read.text, std::to_string(taken.llValue), pszName);
    return result;
  }
  result.line = std::string(pszName ? pszName : row.pszKey) + " (" + row.pszWhere + ") = " + read.text +
                " is not a plain whole number: ";
  if (taken.bOutside) {
    result.line += std::to_string(read.llValue) + " is read, outside " + std::to_string(row.llMin) + ".." +
                   std::to_string(row.llMax) + ": ";
  }
  result.line += std::to_string(taken.llValue) + " is taken";
  return result;
}

// A table's row of a key; a key it does not hold stops the compilation.
template <std::size_t N>
consteval const BoundedNumber& RowOf(const BoundedNumber (&table)[N], std::string_view key) {
  for (const BoundedNumber& row : table)
    if (key == row.pszKey) return row;
  throw "the key has no row in its table of bounded numbers";
}

// Whether a table is well formed: each key once, each range ordered and holding its default.
template <std::size_t N>
consteval bool IsBoundedTable(const BoundedNumber (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    const BoundedNumber& row = table[i];
    if (row.llMin > row.llMax || row.llDefault < row.llMin || row.llDefault > row.llMax) return false;
    for (std::size_t j = i + 1; j < N; ++j)
      if (std::string_view(row.pszKey) == table[j].pszKey) return false;
  }
  return true;
}

// ---- The platform's numbers ----

inline constexpr BoundedNumber kPlatformNumbers[] = {
    // A folder share's access rights (ACCESS_READ 1 | ACCESS_WRITE 2); other bits are none the
    // platform grants: a share with them has no rights.
    {"Rights", "HKLM\\System\\Shares\\<share>", 0, 3, 0, OutsideRange::Default},
};
static_assert(IsBoundedTable(kPlatformNumbers));

}  // namespace km::platform
