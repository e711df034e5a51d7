// The scan-panel library's settings-profile functions.
#include "driver/core/ProfileFunctions.h"

#include "driver/core/SharedFilesLoadLibrary.h"

namespace km::driver {

ProfileFunctionsC::ProfileFunctionsC() : m_hLibrary(SharedFilesLoadLibrary("ruvpanel.dll", nullptr, 0)) {
  if (!m_hLibrary) return;
  m_pfnGetName = reinterpret_cast<GetNameProc>(GetProcAddress(m_hLibrary, "GetZonProfileName"));
  m_pfnGetInt = reinterpret_cast<GetIntProc>(GetProcAddress(m_hLibrary, "GetZonProfileInt"));
  m_pfnGetString = reinterpret_cast<GetStringProc>(GetProcAddress(m_hLibrary, "GetZonProfileString"));
  m_pfnWriteString = reinterpret_cast<WriteStringProc>(GetProcAddress(m_hLibrary, "WriteZonProfileString"));
}

ProfileFunctionsC::~ProfileFunctionsC() {
  if (m_hLibrary) FreeLibrary(m_hLibrary);
}

const ProfileFunctionsC& ModuleProfileFunctions() {
  static const ProfileFunctionsC s_profileFunctions;
  return s_profileFunctions;
}

}  // namespace km::driver
