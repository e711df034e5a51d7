// The kit's settings file: the three-file search order and the sentinel defaults.
#include "kit/base/SDKIniFile.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/version.h"

namespace {

// A process-wide path, built once. It holds no memory of its own and needs no destruction: the
// library's end reads the settings file (the trace's last line), whether the library is unloaded
// (nothing left behind) or the process is ending (whatever exit handlers ran before).
struct CachedPath {
  std::once_flag once;
  char path[2 * MAX_PATH] = {};  // a folder of MAX_PATH, the kit's folder and the file name
};
static_assert(std::is_trivially_destructible_v<CachedPath>);

const char* Cached(CachedPath& cache, int csidl) {
  std::call_once(cache.once, [&] {
    const std::string path = SDKBuildIniPath(csidl, [](int id, char* folder) {
      return SHGetFolderPath(nullptr, id, nullptr, 0, folder);
    });
    lstrcpyn(cache.path, path.c_str(), static_cast<int>(sizeof cache.path));
  });
  return cache.path;
}

CachedPath& UserPath() {
  static CachedPath p;
  return p;
}

CachedPath& CommonPath() {
  static CachedPath p;
  return p;
}

// One profile read of a string, into a buffer large enough to recognise the sentinel whatever
// the caller's size; answers false when the file does not hold the key.
bool ReadString(const char* pszSection, const char* pszKey, const char* pszFile, std::vector<char>& text) {
  GetPrivateProfileString(pszSection, pszKey, SDK_INI_STRING_SENTINEL, text.data(),
                          static_cast<DWORD>(text.size()), pszFile);
  return lstrcmpi(text.data(), SDK_INI_STRING_SENTINEL) != 0;
}

// Copies a value found into the caller's buffer as the profile function would: cut to
// iSize - 1 characters, terminated; answers the characters copied.
DWORD CopyOut(const std::vector<char>& text, char* pszBuffer, DWORD iSize) {
  if (!pszBuffer || iSize == 0) return 0;
  lstrcpyn(pszBuffer, text.data(), static_cast<int>(iSize));
  return static_cast<DWORD>(lstrlen(pszBuffer));
}

bool ReadInt(const char* pszSection, const char* pszKey, const char* pszFile, int32_t& value) {
  value = static_cast<int32_t>(GetPrivateProfileInt(pszSection, pszKey, SDK_INI_INT_SENTINEL_A, pszFile));
  if (value != SDK_INI_INT_SENTINEL_A) return true;
  value = static_cast<int32_t>(GetPrivateProfileInt(pszSection, pszKey, SDK_INI_INT_SENTINEL_B, pszFile));
  return value != SDK_INI_INT_SENTINEL_B;
}

}  // namespace

std::string SDKBuildIniPath(int csidl, const SDKFolderQuery& query) {
  char folder[MAX_PATH] = "";
  std::string path;
  if (query && query(csidl, folder) == 0) {
    path = folder;
  } else {
    GetWindowsDirectory(folder, MAX_PATH);
    path = folder;
    if (!path.empty() && path.back() == '\\') path.pop_back();
    path += "\\zonvale";
  }
  if (path.empty() || path.back() != '\\') path += '\\';
  path += SDK_INI_FOLDER_NAME;
  SDKCreateFolder(path.c_str());
  return path + "\\" + SDK_INI_FILE_NAME;
}

const char* SDKIniUserPath() { return Cached(UserPath(), CSIDL_APPDATA); }
const char* SDKIniCommonPath() { return Cached(CommonPath(), CSIDL_COMMON_APPDATA); }

DWORD SDKIniGetString(const char* pszSection, const char* pszKey, const char* pszDefault,
                      char* pszBuffer, DWORD iSize) {
  std::vector<char> text(std::max<size_t>(iSize, sizeof(SDK_INI_STRING_SENTINEL) + 1), '\0');
  for (const char* file : {SDKIniUserPath(), SDKIniCommonPath()}) {
    if (ReadString(pszSection, pszKey, file, text)) return CopyOut(text, pszBuffer, iSize);
  }
  return GetPrivateProfileString(pszSection, pszKey, pszDefault ? pszDefault : "", pszBuffer, iSize,
                                 SDK_INI_FILE_NAME);
}

int32_t SDKIniGetInt(const char* pszSection, const char* pszKey, int32_t iDefault,
                     std::optional<km::platform::ProfileNumber>* pRead) {
  int32_t value = 0;
  for (const char* file : {SDKIniUserPath(), SDKIniCommonPath()}) {
    if (ReadInt(pszSection, pszKey, file, value)) {
      if (pRead) *pRead = km::platform::GetPrivateProfileNumber(pszSection, pszKey, file);
      return value;
    }
  }
  if (pRead) *pRead = km::platform::GetPrivateProfileNumber(pszSection, pszKey, SDK_INI_FILE_NAME);
  return static_cast<int32_t>(GetPrivateProfileInt(pszSection, pszKey, iDefault, SDK_INI_FILE_NAME));
}

BOOL SDKIniWriteString(const char* pszSection, const char* pszKey, const char* pszValue) {
  std::string path = SDKIniUserPath();
  // The folder was made when the path was first built; make it again in case it went away.
  SDKCreateFolder(path.substr(0, path.find_last_of('\\')).c_str());
  return WritePrivateProfileString(pszSection, pszKey, pszValue, path.c_str());
}

BOOL SDKCreateFolder(const char* pszPath) { return CreateDirectory(pszPath, nullptr) ? TRUE : FALSE; }

bool SDKIsVistaOrLater() {
  // 0 not yet known, 1 false, 2 true.
  static std::atomic<int> known{0};
  int state = known.load(std::memory_order_acquire);
  if (state == 0) {
    OSVERSIONINFO info{};
    info.dwOSVersionInfoSize = sizeof(info);
    state = GetVersionEx(&info) && info.dwMajorVersion >= 6 ? 2 : 1;
    known.store(state, std::memory_order_release);
  }
  return state == 2;
}
