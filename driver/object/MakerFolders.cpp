// The maker's folders named by the registry.
#include "driver/object/MakerFolders.h"

#include "platform/errors.h"
#include "platform/registry.h"

namespace km::driver {

LONG GetMakerFolder(int32_t iKind, std::string& folder) {
  const char* suffix = nullptr;
  switch (static_cast<MakerFolder>(iKind)) {
    case MakerFolder::Maker: suffix = "\\Tarvex Imaging\\"; break;
    case MakerFolder::SharedFiles: suffix = "\\Tarvex Imaging\\Shared Files\\"; break;
    case MakerFolder::Help: suffix = "\\Tarvex Imaging\\Help\\"; break;
    default: return ERROR_INVALID_PARAMETER;
  }
  HKEY hKey = nullptr;
  LONG result = RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &hKey);
  if (result != ERROR_SUCCESS) return result;
  char value[MAX_PATH + 1] = {};
  DWORD type = 0;
  DWORD size = MAX_PATH;
  result = RegQueryValueEx(hKey, "ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(hKey);
  if (result != ERROR_SUCCESS) return result;
  if (type != REG_SZ) return ERROR_INVALID_DATA;
  value[size < MAX_PATH ? size : MAX_PATH] = '\0';
  folder = std::string(value) + suffix;
  return ERROR_SUCCESS;
}

}  // namespace km::driver
