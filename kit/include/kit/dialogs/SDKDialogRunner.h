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

// The name buffer of the handlers a sheet calls and of push functions (terminator included).
inline constexpr size_t SDK_HANDLER_NAME_SIZE = 128;

// An export of the module under its plain name, else under its decorated one; null when neither
// is exported. A name that does not fit a buffer of iBufferSize characters (terminator included)
// is not looked up.
SDKDialogHandler SDKFindNamedExport(HMODULE hModule, const std::string& plain, const std::string& decorated,
                                    size_t iBufferSize);

// Shift and Control both held: each key down and pressed since the previous query (0x8001).
bool SDKShiftAndControlHeld();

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

// Calls one of a modeless host record's functions (a handle the host registered as a
// HostObjectKind::DialogCallback) with the record: its status, 0 without a record or a function;
// throws ZON_ERR_PARAM for a handle the runtime does not know.
int32_t SDKCallHostRecordFunction(SDKModelessHostRecord* pRecord, uint32_t dwHandle);

// The driver whose dialog a runner started last (the kit's controls find their driver here).
SDKDriverBaseC* SDKGetDialogDriver();
void SDKSetDialogDriver(SDKDriverBaseC* pDriver);

// The exported colour-pick entry: calls the driver's SelectColorBegin.
int32_t StaticSelectColorBegin(SDKDriverBaseC* pDriver, int32_t lValue);
