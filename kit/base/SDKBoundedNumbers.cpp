// The kit's numbers read in through their rows.
#include "kit/base/SDKBoundedNumbers.h"

#include <optional>
#include <string>

#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTrace.h"

int64_t SDKTakeNumber(const km::platform::BoundedNumber& row, int64_t llRead, int64_t llDefault) {
  const km::platform::BoundedValue taken = km::platform::TakeBounded(row, llRead, llDefault);
  if (taken.bOutside) {
    const std::string line =
        km::platform::DescribeOutside(row, std::to_string(llRead), std::to_string(taken.llValue));
    SDKPrint(SDK_TRACE_PROFILE, "%s\n", line.c_str());
  }
  return taken.llValue;
}

int64_t SDKTakeNumber(const km::platform::BoundedNumber& row, const km::platform::ProfileNumber& read) {
  const km::platform::TakenNumber taken = km::platform::TakeProfileNumber(row, read, row.llDefault);
  if (!taken.line.empty()) SDKPrint(SDK_TRACE_PROFILE, "%s\n", taken.line.c_str());
  return taken.llValue;
}

int32_t SDKIniGetNumber(const char* pszSection, SDKNumberKey key) {
  const km::platform::BoundedNumber& row = *key.pRow;
  // The integer reader finds the file that holds the key; the number is taken as that file writes
  // it, so that one past 32 bits is out of range rather than wrapped into it.
  std::optional<km::platform::ProfileNumber> read;
  const int32_t lValue = SDKIniGetInt(pszSection, row.pszKey, static_cast<int32_t>(row.llDefault), &read);
  return static_cast<int32_t>(read ? SDKTakeNumber(row, *read) : SDKTakeNumber(row, lValue));
}
