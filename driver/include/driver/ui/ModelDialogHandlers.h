// The model's dialog handlers: what a settings dialog or page needs beyond its controls, called by
// the kit's dialog engine by name when the dialog opens ("_NAME_start@8"), is closed with OK
// ("_NAME_exit@8") or is cancelled ("_NAME_exitcancel@8"), with (driver, window).
//
//   - A start registers the window in the driver's open-dialog table under the dialog's id
//     (RegisterDialog: placement, control fix-ups, icons), replaces the kit sliders by trackbars
//     and lets the page-size combo box's list reach as far as the screen allows; the pages also lay
//     the sheet out and label its buttons, and the basic pages hide their Area button unless the
//     host allowed it. The exits take the window out again (a null window: every entry of the id).
//   - CONFIGUREDIALOG keeps the default page size at its start and puts it back on cancel.
//   - The exits of the basic and TWAIN image-processing pages refuse OK (ZON_ERR_CANCEL, after a
//     warning of what to change) when the driver's batch-start check says the settings cannot be
//     scanned.
//   - ABOUTDIALOG shows the scanner's name, firmware, total count and the driver's version.
//   - The sheet notifications: _OnSDKDialogOpen@8 does nothing, _OnSDKDialogClose@8 and
//     _OnSDKDialogCancel@8 end the host's dialog request.
//   - Push functions: SDKRescanFunc sets Rescan; SDKRunScannerUtility starts the maker's
//     "scanutil.exe" from its shared files (its path quoted on the command line).
// Every handler answers 0 unless it refuses OK, and throws nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/modules.h"
#include "platform/types.h"

class SDKDriverBaseC;
class SDKDriverC;

namespace km::driver {

// Items of the dialogs the handlers use.
inline constexpr int kItemPageSizeList = 1282;
inline constexpr int kItemAboutNotices = 1276;
inline constexpr int kItemAboutVersion = 1243;
inline constexpr int kItemAboutScanner = 1242;
inline constexpr int kItemAboutFirmware = 1110;
inline constexpr int kItemAboutCount = 1113;

// A dialog the model has handlers for: its template name and its id in the open-dialog table.
struct ModelDialogInfo {
  const char* pszName;
  int32_t lDialogId;
};
// Every dialog with model handlers, the page-size and preference dialogs excepted.
std::span<const ModelDialogInfo> ModelDialogs();

// The handlers by dialog and suffix ("start", "exit", "exitcancel"); null when the dialog has no
// such handler.
using ModelDialogHandler = int32_t (*)(SDKDriverBaseC* pDriver, HWND hWnd);
ModelDialogHandler FindModelDialogHandler(const char* pszDialog, const char* pszSuffix);

int32_t OnSDKDialogOpen(SDKDriverBaseC* pDriver, HWND hWnd);
int32_t OnSDKDialogClose(SDKDriverBaseC* pDriver, HWND hWnd);
int32_t OnSDKDialogCancel(SDKDriverBaseC* pDriver, HWND hWnd);
int32_t SDKRescanFunc(SDKDriverBaseC* pDriver, HWND hWnd);
int32_t SDKRunScannerUtility(SDKDriverBaseC* pDriver, HWND hWnd);

// The About box's items (those the dialog holds).
void FillAboutInfo(SDKDriverC& driver, HWND hDialog);
// The warning of a basic page's exit when the batch-start check refuses the settings: the lines
// of what to change.
std::string ScanConflictWarning(SDKDriverC& driver);

// The module's export entries: every handler decorated ("_AREADIALOG_start@8", ...), the sheet
// notifications decorated, the push functions by their plain names.
std::span<const km::platform::ExportEntry> ModelDialogExports();

}  // namespace km::driver
