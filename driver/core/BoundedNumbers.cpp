// Numbers read in through the rows of the driver's table.
#include "driver/core/BoundedNumbers.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "classlib/DriverLog.h"
#include "classlib/RegistryKey.h"

namespace km::driver {

namespace {

std::string DecimalText(double d) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", d);
  return text;
}

}  // namespace

int64_t TakeNumber(NumberKey key, int64_t llRead) { return TakeNumber(key, llRead, key.Row().llDefault); }

// Numbers are read as the driver opens, before its log switches are (the host profile, the
// language, the switches themselves): their lines wait for the log.
int64_t TakeNumber(NumberKey key, int64_t llRead, int64_t llDefault, const char* pszName) {
  const km::platform::BoundedValue taken = km::platform::TakeBounded(key.Row(), llRead, llDefault);
  if (taken.bOutside) {
    WriteLogOrHold(
        km::platform::DescribeOutside(key.Row(), std::to_string(llRead), std::to_string(taken.llValue), pszName)
            .c_str());
  }
  return taken.llValue;
}

int64_t TakeFileNumber(NumberKey key, const std::optional<km::platform::ProfileNumber>& read, int64_t llDefault,
                       const char* pszName) {
  if (!read) return TakeNumber(key, llDefault, llDefault, pszName);
  const km::platform::TakenNumber taken = km::platform::TakeProfileNumber(key.Row(), *read, llDefault, pszName);
  if (!taken.line.empty()) WriteLogOrHold(taken.line.c_str());
  return taken.llValue;
}

std::optional<int64_t> TakeEntryNumber(NumberKey key, int64_t llRead, const char* pszName) {
  const int64_t llTaken = TakeNumber(key, llRead, key.Row().llDefault, pszName);
  if (llTaken != llRead && key.Row().outside == km::platform::OutsideRange::Skip) return std::nullopt;
  return llTaken;
}

double TakeDecimal(NumberKey key, double dRead, const char* pszName) {
  const km::platform::BoundedNumber& row = key.Row();
  const auto dMin = static_cast<double>(row.llMin);
  const auto dMax = static_cast<double>(row.llMax);
  if (dRead >= dMin && dRead <= dMax) return dRead;  // never for NaN
  const double dTaken = std::isnan(dRead) || row.outside != km::platform::OutsideRange::Clamp
                            ? static_cast<double>(row.llDefault)
                            : (dRead < dMin ? dMin : dMax);
  WriteLogOrHold(km::platform::DescribeOutside(row, DecimalText(dRead), DecimalText(dTaken), pszName).c_str());
  return dTaken;
}

DWORD GeneralNumber(CRegistryKey* pKey, NumberKey key, const char* pszName) {
  const char* pszValue = pszName ? pszName : key.Key();
  const auto dwDefault = static_cast<DWORD>(key.Row().llDefault);
  if (!pKey) return dwDefault;
  // A missing value reads as the row's default, which lies within the row's bounds.
  const DWORD dwValue = pKey->GetDWORD(pszValue, dwDefault);
  return static_cast<DWORD>(TakeNumber(key, dwValue, key.Row().llDefault, pszName));
}

}  // namespace km::driver
