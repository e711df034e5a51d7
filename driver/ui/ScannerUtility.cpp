// The About box's "&Utility" button: the maker's scanner utility from its shared files.
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/object/MaintenanceLauncher.h"
#include "driver/object/MakerFolders.h"
#include "driver/ui/ModelDialogHandlers.h"
#include "platform/errors.h"
#include "platform/handles.h"
#include "platform/process.h"

namespace km::driver {

int32_t SDKRunScannerUtility(SDKDriverBaseC* /*pDriver*/, HWND /*hWnd*/) {
  std::string folder;
  if (GetMakerFolder(static_cast<int32_t>(MakerFolder::SharedFiles), folder) != ERROR_SUCCESS) return 0;
  const std::string program = folder + "scanutil.exe";
  // The path is one argument however many blanks it holds, so that no part of it is taken for
  // a program of its own.
  std::string commandLine = JoinCommandLine(std::vector<std::string>{program});
  STARTUPINFO startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcess(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                     nullptr, &startup, &info)) {
    const DWORD dwError = GetLastError();
    const uint32_t dwCode = dwError ? (0x80070000u | (dwError & 0xFFFFu)) : 0u;
    LogPrintf("CreateProcess (scanutil.exe) error 0x%x", static_cast<unsigned>(dwCode));
    return 0;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}

}  // namespace km::driver
