// The model's settings reader over the scan-panel library's profile functions or "setscan.ini".
#include "driver/core/ProfileFunctions.h"

#include <algorithm>
#include <optional>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/core/SharedFilesLoadLibrary.h"
#include "kit/base/SDKTexts.h"
#include "platform/profile.h"

namespace km::driver {

namespace {
constexpr size_t kSetScanIniTextChars = 1024;
}

ProfileFunctionsC::ProfileFunctionsC() : m_hLibrary(SharedFilesLoadLibrary("ruvpanel.dll", nullptr, 0)) {
  if (!m_hLibrary) return;
  m_pfnGetZonProfileInt = reinterpret_cast<GetIntProc>(GetProcAddress(m_hLibrary, "GetZonProfileInt"));
  m_pfnGetZonProfileString = reinterpret_cast<GetStringProc>(GetProcAddress(m_hLibrary, "GetZonProfileString"));
  m_pfnWriteZonProfileString =
      reinterpret_cast<WriteStringProc>(GetProcAddress(m_hLibrary, "WriteZonProfileString"));
}

ProfileFunctionsC::~ProfileFunctionsC() {
  if (m_hLibrary) FreeLibrary(m_hLibrary);
}

int32_t ProfileFunctionsC::GetInt(const char* pszSection, const char* pszKey, int32_t lDefault) const {
  if (m_pfnGetZonProfileInt) return m_pfnGetZonProfileInt(pszSection, pszKey, lDefault);
  return static_cast<int32_t>(GetPrivateProfileInt(pszSection, pszKey, lDefault, kModelSettingsFile));
}

int32_t ProfileFunctionsC::ReadSetScanIni(const char* pszSection, const char* pszKey, const char* pszDefault,
                                          char* pszBuffer, int32_t cchBuffer) const {
  if (m_pfnGetZonProfileString) return m_pfnGetZonProfileString(pszSection, pszKey, pszDefault, pszBuffer, cchBuffer);
  if (cchBuffer <= 0) return 0;
  return static_cast<int32_t>(GetPrivateProfileString(pszSection, pszKey, pszDefault, pszBuffer,
                                                      static_cast<DWORD>(cchBuffer), kModelSettingsFile));
}

int32_t ProfileFunctionsC::WriteString(const char* pszSection, const char* pszKey, const char* pszValue) const {
  if (m_pfnWriteZonProfileString) return m_pfnWriteZonProfileString(pszSection, pszKey, pszValue);
  return WritePrivateProfileString(pszSection, pszKey, pszValue, kModelSettingsFile);
}

const ProfileFunctionsC& ModuleProfileFunctions() {
  static const ProfileFunctionsC s_profileFunctions;
  return s_profileFunctions;
}

int32_t SettingsIni::GetInt(const char* pszSection, NumberKey key) {
  return GetInt(pszSection, key, static_cast<int32_t>(key.Row().llDefault));
}

// A number is read whole from the key's text (the library's text read, or the platform's), not
// through the 32-bit integer read, which would wrap one past 32 bits into its row's range before
// the row sees it; a library that reads integers but no texts answers for its own numbers.
int32_t SettingsIni::GetInt(const char* pszSection, NumberKey key, int32_t lDefault) {
  const ProfileFunctionsC& functions = ModuleProfileFunctions();
  if (functions.GetZonProfileInt() && !functions.GetZonProfileString())
    return static_cast<int32_t>(TakeNumber(key, functions.GetInt(pszSection, key.Key(), lDefault), lDefault));
  bool bCut = false;
  const std::string text = ReadSetScanIni(pszSection, key.Key(), "", &bCut);
  if (bCut) {
    // A number is never that long: the key is not read rather than read from a part of it.
    WriteLogOrHold(("[" + std::string(pszSection ? pszSection : "") + "] " + key.Key() + ": the value is longer than " +
                    std::to_string(kLongestSetScanIniText) + " characters and is not read")
                       .c_str());
    return static_cast<int32_t>(TakeNumber(key, lDefault, lDefault));
  }
  std::optional<km::platform::ProfileNumber> read;
  if (!text.empty()) read = km::platform::ReadProfileNumber(text);
  return static_cast<int32_t>(TakeFileNumber(key, read, lDefault));
}

int32_t SettingsIni::WriteString(const char* pszSection, const char* pszKey, const char* pszValue) {
  return ModuleProfileFunctions().WriteString(pszSection, pszKey, pszValue);
}

int32_t ReadSetScanIni(const char* pszSection, const char* pszKey, const char* pszDefault, char* pszBuffer,
                       int32_t cchBuffer) {
  return ModuleProfileFunctions().ReadSetScanIni(pszSection, pszKey, pszDefault, pszBuffer, cchBuffer);
}

std::string ReadSetScanIni(const char* pszSection, const char* pszKey, const char* pszDefault, bool* pbCut) {
  // A text that fills the buffer may have been cut: read again with room for twice as much.
  std::string buffer;
  for (size_t size = kSetScanIniTextChars;; size *= 2) {
    buffer.assign(std::min(size, kLongestSetScanIniText + 2), '\0');
    const int32_t n = ReadSetScanIni(pszSection, pszKey, pszDefault ? pszDefault : "", buffer.data(),
                                     static_cast<int32_t>(buffer.size()));
    const size_t got = n > 0 ? std::min(static_cast<size_t>(n), buffer.size() - 1) : 0;
    const bool full = got + 1 >= buffer.size();
    if (!full || buffer.size() > kLongestSetScanIniText + 1) {
      if (pbCut) *pbCut = full;
      buffer.resize(std::min(got, kLongestSetScanIniText));
      return buffer;
    }
  }
}

std::string ModuleSection() {
  char name[MAX_PATH + 1] = "";
  try {
    SDKGetModuleName(name);
  } catch (int32_t) {
    return {};
  }
  return name;
}

}  // namespace km::driver
