// Former names of the model's settings reader (driver/core/ProfileFunctions.h), kept for the
// callers that still use them.
#pragma once

#include <cstdint>
#include <string>

#include "driver/core/ProfileFunctions.h"

namespace km::driver {

inline int32_t ReadModelInt(const char* pszSection, const char* pszKey, int32_t lDefault) {
  return SettingsIni::GetInt(pszSection, pszKey, lDefault);
}
inline std::string ReadModelString(const char* pszSection, const char* pszKey, const char* pszDefault) {
  return ReadSetScanIni(pszSection, pszKey, pszDefault);
}
inline bool WriteModelString(const char* pszSection, const char* pszKey, const char* pszValue) {
  return SettingsIni::WriteString(pszSection, pszKey, pszValue) != 0;
}

}  // namespace km::driver
