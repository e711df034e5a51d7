// The kit's dialog procedures and the process-wide state of its dialogs. The runners themselves
// are operations of the driver (SDKRunDialog, SDKRunModelessDialog in SDKDriverBaseC).
//
// A dialog NAME finds its handlers in the driver module's export table: first NAME + "_start"
// (or "_exit", "_OnCancel", "_exitcancel"), then "_" + NAME + "_start@8" and so on. Its template
// is NAME + "_" + the model number, else NAME.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/dialogs/SDKDialogTypes.h"
#include "platform/types.h"
#include "platform/ui/dialog.h"

// The handler of a dialog for a suffix ("start", "exit", "OnCancel", "exitcancel"): the plain
// export first, then the decorated one; null when the module exports neither.
SDKDialogHandler SDKFindDialogHandler(HMODULE hModule, const std::string& name, const char* pszSuffix);

// A copy of a dialog template of the module with DS_NOFAILCREATE added, so that a control
// that refuses its window leaves the rest of the dialog; empty when the module has no such
// template.
std::vector<uint8_t> SDKTemplateCopy(HMODULE hModule, const char* pszName);

// An exported push function of the module: NAME, else "_" + NAME + "@8"; null when the module
// exports neither. It is called with (driver, window).
SDKDialogHandler SDKFindPushFunction(HMODULE hModule, const std::string& name);

// The model-specific template name of a dialog: "%s_%d" of the name and the model number.
std::string SDKModelTemplateName(const char* pszName, int32_t nModel);

// A property-sheet description split at its first ",": the page list and the caption (the
// localised "Properties for %s" when it has none). At most 1,023 characters are read.
void SDKSplitSheetDescription(const char* pszDescription, std::string& pages, std::string& caption);

// Runs a property sheet of the driver's pages (page names separated by "|"): the tag values saved
// unless SDK_DLG_KEEP_VALUES, "%1" and "%s" in the caption replaced by the connection's and the
// scanner's texts. Modal: 0 when accepted, ZON_ERR_CANCEL for a cancel with
// SDK_DLG_CANCEL_RESULT (else 0), -1 when it cannot be made. Modeless: 0, the sheet's window in
// the host record; the sheet ends itself and tells the host.
int32_t SDKRunPropertySheet(SDKDriverBaseC& driver, HWND hwndParent, const std::string& caption,
                            const std::string& pageList, uint32_t dwFlags, bool bModeless,
                            SDKModelessHostRecord* pRecord);

// The modal dialog procedure of every modal kit dialog: the SDKDlgParamsC comes as the creation
// parameter. OK calls the exit handler (ZON_ERR_CANCEL keeps the dialog) and ends with 0; Cancel
// calls the cancel check (non-zero keeps the dialog) and ends with ZON_ERR_CANCEL; other
// commands go to the driver's registered controls.
INT_PTR SDKDialogFunc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The procedure of every modeless kit dialog (the SDKModelessDlgParamsC comes as the creation
// parameter).
INT_PTR SDKModelessDialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Ends the saved state of a modeless dialog: the window selection put back, the tag values put
// back (bRestore) or kept, the controls refreshed, the resource context left, the exit-cancel
// handler called. Nothing without a driver.
void SDKEndModelessDialog(SDKDriverBaseC* pDriver, SDKModelessDlgParamsC* pParams, bool bRestore);

// The driver whose dialog a runner started last (the kit's controls find their driver here).
SDKDriverBaseC* SDKGetDialogDriver();
void SDKSetDialogDriver(SDKDriverBaseC* pDriver);

// The exported colour-pick entry: calls the driver's SelectColorBegin.
int32_t StaticSelectColorBegin(SDKDriverBaseC* pDriver, int32_t lValue);
