// The model's options through the profile functions of the scan-panel library.
#include "driver/object/ModelSettings.h"

#include "driver/core/ProfileFunctions.h"
#include "kit/base/SDKTexts.h"
#include "platform/profile.h"

namespace km::driver {

// Gives access to options held as section and key pairs, plus the module's name as a string.
// Reading and writing each ask ModuleProfileFunctions() for the library's own function first;
// where it has none, the Windows private-profile call works on kModelSettingsFile instead.
int32_t ReadModelInt(const char* pszSection, const char* pszKey, int32_t lDefault) {
  if (auto fn = ModuleProfileFunctions().GetZonProfileInt()) return fn(pszSection, pszKey, lDefault);
  return static_cast<int32_t>(GetPrivateProfileInt(pszSection, pszKey, lDefault, kModelSettingsFile));
}

std::string ReadModelString(const char* pszSection, const char* pszKey, const char* pszDefault) {
  char buffer[1024] = "";
  // A null default becomes empty text here, so both branches pass on a valid pointer.
  const char* fallback = pszDefault ? pszDefault : "";
  if (auto fn = ModuleProfileFunctions().GetZonProfileString()) {
    fn(pszSection, pszKey, fallback, buffer, static_cast<int32_t>(sizeof(buffer)));
  } else {
    GetPrivateProfileString(pszSection, pszKey, fallback, buffer, sizeof(buffer), kModelSettingsFile);
  }
  return buffer;
}

bool WriteModelString(const char* pszSection, const char* pszKey, const char* pszValue) {
  if (auto fn = ModuleProfileFunctions().WriteZonProfileString()) return fn(pszSection, pszKey, pszValue) != 0;
  return WritePrivateProfileString(pszSection, pszKey, pszValue, kModelSettingsFile) != 0;
}

std::string ModuleSection() {
  char name[MAX_PATH + 1] = "";
  try {
    SDKGetModuleName(name);
  } catch (int32_t) {
    // A thrown int32_t code ends as an empty name; exceptions of other types still reach the
    // caller.
    return {};
  }
  return name;
}

}  // namespace km::driver
