// The maker's folders named by the registry.
#include "driver/object/MakerFolders.h"

#include "classlib/SampleRoutines.h"
#include "platform/errors.h"

namespace km::driver {

// Builds one of three folder paths from the program files directory in the registry and a fixed
// ending, always closed by a backslash; the caller's string changes only on success.
LONG GetMakerFolder(int32_t iKind, std::string& folder) {
  const char* suffix = nullptr;
  switch (static_cast<MakerFolder>(iKind)) {
    case MakerFolder::Maker: suffix = "\\Tarvex Imaging\\"; break;
    case MakerFolder::SharedFiles: suffix = "\\Tarvex Imaging\\Shared Files\\"; break;
    case MakerFolder::Help: suffix = "\\Tarvex Imaging\\Help\\"; break;
    default: return ERROR_INVALID_PARAMETER;
  }
  char value[MAX_PATH + 1] = {};
  DWORD size = MAX_PATH;
  const LONG result =
      ReadMachineString(value, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", &size);
  if (result != ERROR_SUCCESS) return result;
  // The array has one element more than MAX_PATH, so this index stays inside.
  value[size < MAX_PATH ? size : MAX_PATH] = '\0';
  folder = std::string(value) + suffix;
  return ERROR_SUCCESS;
}

}  // namespace km::driver
