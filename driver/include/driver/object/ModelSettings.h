// The model's options: a section of the maker's settings profile, read and written through the
// scan-panel library's profile functions, or straight from "setscan.ini" when the library or a
// function is missing. The driver's options live in the section named after the module
// ("KM310"); a few shared ones in "Options".
#pragma once

#include <cstdint>
#include <string>

namespace km::driver {

inline constexpr char kModelSettingsFile[] = "setscan.ini";
inline constexpr char kOptionsSection[] = "Options";

int32_t ReadModelInt(const char* pszSection, const char* pszKey, int32_t lDefault);
std::string ReadModelString(const char* pszSection, const char* pszKey, const char* pszDefault);
bool WriteModelString(const char* pszSection, const char* pszKey, const char* pszValue);

// The module's own section: the module name as its file gives it.
std::string ModuleSection();

}  // namespace km::driver
