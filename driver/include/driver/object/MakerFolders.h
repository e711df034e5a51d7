// The maker's folders under the program-files folder that the registry names
// (HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion, "ProgramFilesDir", REG_SZ only).
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace km::driver {

enum class MakerFolder : int32_t {
  Maker = 0,        // "<ProgramFilesDir>\Tarvex Imaging\"
  SharedFiles = 1,  // "<ProgramFilesDir>\Tarvex Imaging\Shared Files\"
  Help = 2,         // "<ProgramFilesDir>\Tarvex Imaging\Help\"
};

// ERROR_SUCCESS with the folder (ending in a backslash); ERROR_INVALID_PARAMETER for another
// kind; ReadMachineString's error when the value cannot be read (3: no such key, -1: not a
// string).
LONG GetMakerFolder(int32_t iKind, std::string& folder);

}  // namespace km::driver
