// The kit's numbers read from its settings file, each with the range it can safely take
// (platform/bounded_numbers.h gives the rows' shape), and the way they come in: read whole, a
// value outside its row's range is clamped or replaced by the default, with a line naming the key
// and the value as the file writes it in the kit's trace (the kit's log; the driver keeps its own
// table and logs to the driver log).
#pragma once

#include <climits>
#include <cstdint>

#include "platform/bounded_numbers.h"

// Every 32-bit value, written signed (-2) or unsigned (4294967295, the same bits as -1).
inline constexpr int64_t kSDKAnyBitsMin = INT32_MIN;
inline constexpr int64_t kSDKAnyBitsMax = UINT32_MAX;

inline constexpr km::platform::BoundedNumber kSDKNumbers[] = {
    // Trace mask and help flags: every bit pattern is a set of switches.
    {"SDKDebug", "setscan.ini [Scanner]", kSDKAnyBitsMin, kSDKAnyBitsMax, 0, km::platform::OutsideRange::Clamp},
    {"SDKHelp.DevMode", "setscan.ini [Scanner]", kSDKAnyBitsMin, kSDKAnyBitsMax, 0, km::platform::OutsideRange::Clamp},
    // Switches: zero off, any other value on.
    {"SDKDebugAppend", "setscan.ini [Scanner]", kSDKAnyBitsMin, kSDKAnyBitsMax, 0, km::platform::OutsideRange::Clamp},
    {"SDKDebugMaxLogging", "setscan.ini [Scanner]", kSDKAnyBitsMin, kSDKAnyBitsMax, 0,
     km::platform::OutsideRange::Clamp},
};
static_assert(km::platform::IsBoundedTable(kSDKNumbers));

// A row of the kit's table, found by its key when compiled.
struct SDKNumberKey {
  consteval SDKNumberKey(const char* pszKey) : pRow(&km::platform::RowOf(kSDKNumbers, pszKey)) {}
  const km::platform::BoundedNumber* pRow;
};

// The value a number read in takes by its row (llDefault: the default of this read); a value
// outside the range is traced with its key, where it is read from, the range and the value taken.
int64_t SDKTakeNumber(const km::platform::BoundedNumber& row, int64_t llRead, int64_t llDefault);
inline int64_t SDKTakeNumber(const km::platform::BoundedNumber& row, int64_t llRead) {
  return SDKTakeNumber(row, llRead, row.llDefault);
}
// The same for a number read whole from the file, traced as the file writes it.
int64_t SDKTakeNumber(const km::platform::BoundedNumber& row, const km::platform::ProfileNumber& read);

// The kit's settings-file integer (SDKIniGetInt) of a key, read whole, through its row; its 32
// bits (a value of the row's unsigned half comes back as the negative number of the same bits).
int32_t SDKIniGetNumber(const char* pszSection, SDKNumberKey key);
