// The panel library's settings profile: the maker's drivers keep their options in "setscan.ini"
// in the Windows folder.
#include <cstring>

#include "RuvPanel.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace km::ruvpanel {

namespace {
// Forwards reads and writes of sections and keys to the platform's private-profile calls, all on
// one fixed file, so callers never name it themselves.
constexpr const char kProfileFile[] = "setscan.ini";
}

int32_t GetZonProfileName(char* pszBuffer, int32_t cchBuffer) {
  std::string path = km::platform::ProfilePath(kProfileFile);
  if (pszBuffer && cchBuffer > 0) lstrcpyn(pszBuffer, path.c_str(), cchBuffer);
  // The whole path's length, even if the copy was cut or no buffer was given.
  return static_cast<int32_t>(path.size());
}

int32_t GetZonProfileInt(const char* pszSection, const char* pszKey, int32_t lDefault) {
  return static_cast<int32_t>(GetPrivateProfileInt(pszSection, pszKey, lDefault, kProfileFile));
}

int32_t GetZonProfileString(const char* pszSection, const char* pszKey, const char* pszDefault, char* pszBuffer,
                            int32_t cchBuffer) {
  if (!pszBuffer || cchBuffer <= 0) return 0;
  // A null default is read as empty text.
  return static_cast<int32_t>(GetPrivateProfileString(pszSection, pszKey, pszDefault ? pszDefault : "", pszBuffer,
                                                       static_cast<DWORD>(cchBuffer), kProfileFile));
}

int32_t WriteZonProfileString(const char* pszSection, const char* pszKey, const char* pszValue) {
  // By the Windows profile rules a null value deletes the key, and a null key deletes the whole
  // section.
  return WritePrivateProfileString(pszSection, pszKey, pszValue, kProfileFile);
}

}  // namespace km::ruvpanel
