// The model's settings reader: the one way in which the model's code reads and writes its
// options in "setscan.ini".
//
// ProfileFunctionsC binds the profile functions of the scan-panel library "ruvpanel.dll"; each
// operation goes through the library's function when it is bound, else through the platform's
// profile functions on the bare file name "setscan.ini", which the platform resolves in the
// Windows folder (section and key names match ignoring case). The module has one such object,
// made at its first use and kept until the module goes; SettingsIni::GetInt, ReadSetScanIni and
// SettingsIni::WriteString use it. Numbers are read through SettingsIni::GetInt only.
//
// The reader keeps no cache and takes no lock: the host, scan and filter threads call it at once,
// relying on the platform's and the library's profile functions, which are safe for that. Values
// the process keeps once read live in CachedOptionsC (CachedOptions.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/core/BoundedNumbers.h"
#include "platform/modules.h"

namespace km::driver {

inline constexpr char kModelSettingsFile[] = "setscan.ini";
// The section of the options the maker's drivers share; the driver's own options live in the
// module section (ModuleSection).
inline constexpr char kOptionsSection[] = "Options";

class ProfileFunctionsC {
 public:
  // The library's functions take the arguments of the platform functions they replace.
  using GetIntProc = int32_t (*)(const char* pszSection, const char* pszKey, int32_t lDefault);
  using GetStringProc = int32_t (*)(const char* pszSection, const char* pszKey, const char* pszDefault,
                                    char* pszBuffer, int32_t cchBuffer);
  using WriteStringProc = int32_t (*)(const char* pszSection, const char* pszKey, const char* pszValue);

  // Loads "ruvpanel.dll" from the maker's shared files and binds its three profile functions; a
  // missing library or function leaves its member null, silently.
  ProfileFunctionsC();
  ~ProfileFunctionsC();
  ProfileFunctionsC(const ProfileFunctionsC&) = delete;
  ProfileFunctionsC& operator=(const ProfileFunctionsC&) = delete;

  // The integer of the key; the default when the key or the file is missing.
  int32_t GetInt(const char* pszSection, const char* pszKey, int32_t lDefault) const;
  // Copies the key's text, or the default, into the buffer; answers the characters copied.
  int32_t ReadSetScanIni(const char* pszSection, const char* pszKey, const char* pszDefault, char* pszBuffer,
                         int32_t cchBuffer) const;
  // Writes the key (the file and the section are made as needed); nonzero on success.
  int32_t WriteString(const char* pszSection, const char* pszKey, const char* pszValue) const;

  HMODULE Library() const { return m_hLibrary; }
  GetIntProc GetZonProfileInt() const { return m_pfnGetZonProfileInt; }
  GetStringProc GetZonProfileString() const { return m_pfnGetZonProfileString; }
  WriteStringProc WriteZonProfileString() const { return m_pfnWriteZonProfileString; }

 private:
  HMODULE m_hLibrary = nullptr;
  GetIntProc m_pfnGetZonProfileInt = nullptr;
  GetStringProc m_pfnGetZonProfileString = nullptr;
  WriteStringProc m_pfnWriteZonProfileString = nullptr;
};

// The module's settings reader, made at its first use and kept until the module goes.
const ProfileFunctionsC& ModuleProfileFunctions();

// The module's reader, by the names its callers use. A number comes in through its row of the
// driver's table (BoundedNumbers.h): the row's default, or lDefault where the caller works the
// default out, when the key is missing; a value outside the row's range clamped or replaced by
// the default, with a driver-log line.
struct SettingsIni {
  static int32_t GetInt(const char* pszSection, NumberKey key);
  static int32_t GetInt(const char* pszSection, NumberKey key, int32_t lDefault);
  static int32_t WriteString(const char* pszSection, const char* pszKey, const char* pszValue);
};
int32_t ReadSetScanIni(const char* pszSection, const char* pszKey, const char* pszDefault, char* pszBuffer,
                       int32_t cchBuffer);
// The longest text of a key the string reads take whole.
inline constexpr size_t kLongestSetScanIniText = 65535;
// The text as a string, whole up to kLongestSetScanIniText characters (cut there, with
// *pbCut set when given).
std::string ReadSetScanIni(const char* pszSection, const char* pszKey, const char* pszDefault, bool* pbCut = nullptr);

// The module section: the driver library's file name without folder and without anything from
// its first "." on ("KM310"); empty when the platform cannot name the module.
std::string ModuleSection();

}  // namespace km::driver
