// The kit's numbers read in through their rows.
#include "kit/base/SDKBoundedNumbers.h"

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

int32_t SDKIniGetNumber(const char* pszSection, SDKNumberKey key) {
  const km::platform::BoundedNumber& row = *key.pRow;
  return static_cast<int32_t>(
      SDKTakeNumber(row, SDKIniGetInt(pszSection, row.pszKey, static_cast<int32_t>(row.llDefault))));
}
