// ProfileFunctionsC: the scan-panel library's settings-profile functions, through which the
// model's settings reader reads and writes its options. Each function is null when the library
// or the function is missing; the reader then uses "setscan.ini" itself.
#pragma once

#include <cstdint>

#include "platform/modules.h"

namespace km::driver {

class ProfileFunctionsC {
 public:
  using GetNameProc = int32_t (*)(char* pszBuffer, int32_t cchBuffer);
  using GetIntProc = int32_t (*)(const char* pszSection, const char* pszKey, int32_t lDefault);
  using GetStringProc = int32_t (*)(const char* pszSection, const char* pszKey, const char* pszDefault,
                                    char* pszBuffer, int32_t cchBuffer);
  using WriteStringProc = int32_t (*)(const char* pszSection, const char* pszKey, const char* pszValue);

  // Loads "ruvpanel.dll" from the maker's shared files and binds the four functions.
  ProfileFunctionsC();
  ~ProfileFunctionsC();
  ProfileFunctionsC(const ProfileFunctionsC&) = delete;
  ProfileFunctionsC& operator=(const ProfileFunctionsC&) = delete;

  HMODULE Library() const { return m_hLibrary; }
  GetNameProc GetZonProfileName() const { return m_pfnGetName; }
  GetIntProc GetZonProfileInt() const { return m_pfnGetInt; }
  GetStringProc GetZonProfileString() const { return m_pfnGetString; }
  WriteStringProc WriteZonProfileString() const { return m_pfnWriteString; }

 private:
  HMODULE m_hLibrary = nullptr;
  GetNameProc m_pfnGetName = nullptr;
  GetIntProc m_pfnGetInt = nullptr;
  GetStringProc m_pfnGetString = nullptr;
  WriteStringProc m_pfnWriteString = nullptr;
};

// The module's settings-reader object, made at its first use and kept until the module goes.
const ProfileFunctionsC& ModuleProfileFunctions();

}  // namespace km::driver
