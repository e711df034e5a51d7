// The scanner-adjustment launcher: the settings dialog's adjustment button starts the model's
// adjustment program as a separate process, hands it the still-image device, keeps scans and the
// dialog's OK, Cancel and adjustment buttons blocked while it runs, and watches it every 500 ms
// until it ends; then the driver takes the device back and everything is enabled again.
//
// One program is watched per process. The program must lie in the maker's folder under the
// root; it is started from an argument vector (its path, then each argument), never through a
// command line that a path or an argument could break out of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

class SDKDriverBaseC;
class SDKDriverC;

namespace km::driver {

// The adjustment button's push function: 0 when the program was started, ZON_ERR_SOFTWARE
// (-4433) when it was not (a scan or another program running, no program, a program that cannot
// start or lies outside the maker's folder).
int32_t SDKMaintenanceFunc(SDKDriverBaseC* pDriver, HWND hOwner);

// The watch timer's procedure: once the program has ended it restores what the start blocked.
void CheckMaintenanceAppProc(HWND hWnd, UINT uMsg, UINT_PTR uTimerId, DWORD dwTime);

// Stops watching the driver's program, if it has one: the timer goes, the handles are closed and
// the blocks are lifted; the program itself runs on. The driver's end calls it, so that the
// watch never outlives its driver.
void StopMaintenanceWatch(SDKDriverC* pDriver);

// The driver whose program is being watched, or null.
SDKDriverC* MaintenanceWatchDriver();

// A command line that splits back into exactly these arguments: the first (the program) quoted
// as it stands, the others quoted where they need it, with their quotes and backslashes escaped.
std::string JoinCommandLine(const std::vector<std::string>& args);

// Whether a Windows path names a file inside the folder (a path ending in a backslash), without
// regard to case; paths with "." or ".." parts, empty parts or quotes are never inside.
bool IsPathInFolder(const std::string& path, const std::string& folder);

}  // namespace km::driver
