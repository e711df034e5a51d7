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

class SDKTagBaseC;

// The name buffer of the handlers a sheet calls and of push functions (terminator included).
inline constexpr size_t SDK_HANDLER_NAME_SIZE = 128;

// The handler of a dialog for a suffix ("start", "exit", "OnCancel", "exitcancel"): the plain
// export first, then the decorated one; null when the module exports neither.
SDKDialogHandler SDKFindDialogHandler(HMODULE hModule, const std::string& name, const char* pszSuffix,
                                      size_t iBufferSize = SDK_HANDLER_NAME_SIZE);

// An export of the module under its plain name, else under its decorated one; null when neither
// is exported. A name whose decorated form does not fit a buffer of iBufferSize characters
// (terminator included) is not looked up under either.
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

// The model-specific template name of a dialog: "%s_%d" of the name and the dialog-variant
// number, which is the driver's model number m_nModel: the string id of the model that the
// selected device of the connection setting names (set by the configuration check, -1 before).
// Every runner uses it: dialogs, property-sheet pages, sheet items and push dialogs.
std::string SDKModelTemplateName(const char* pszName, int32_t nModel);

// A property-sheet description split at its first ",": the page list and the caption (the
// localised "Properties for %s" when it has none). At most 1,023 characters are read.
void SDKSplitSheetDescription(const char* pszDescription, std::string& pages, std::string& caption);

// The procedure of every plain kit dialog, exported under its name: the SDKDlgParamsC comes as
// the creation parameter. At its start: the module's "MAINICON", the help style, the caption (a
// trailing ",0" leaves the scan-window selection alone, ",1" or none saves Window and SubWindow
// and selects window 0 until the dialog ends; a caption naming a tag shows its value), tooltips
// and the start handler. OK: Enter on a kit push button presses it instead; else the exit
// handler (ZON_ERR_CANCEL keeps the dialog) and the end with 0. Cancel: the OnCancel handler
// (non-zero keeps it), the end with ZON_ERR_CANCEL. Other commands push the kit control of that
// id; help requests go to the help object.
INT_PTR SDKDialogFunc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Runs a dialog of the driver's module modally with SDKDialogFunc and the parameters: the
// model's template ("%s_%d") first, the plain name when that cannot be shown; `shown` receives
// the name last tried. Answers the dialog's end (-1 when neither could be shown).
INT_PTR SDKDialogBoxByName(SDKDriverBaseC& driver, HWND hwndOwner, const char* pszName, SDKDlgParamsC& params,
                           std::string& shown);
// WM_HELP and WM_CONTEXTMENU of a plain dialog: its HTML topic (the dialog's name) when the help
// object is enabled with HTML Help, else the help object's help for the control meant.
void SDKAnswerDialogHelp(SDKDriverBaseC& driver, const SDKDlgParamsC& params, HWND hwnd, UINT uMsg, WPARAM wParam,
                         LPARAM lParam);
// The "Dialog Error" box with the system's text of an error code, without owner.
void SDKShowDialogError(DWORD dwError);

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

// The scan-window selection a dialog keeps: the Window tag (the one the start found, else the
// standard one; null when the driver has none) and the save, restore or drop of its value and of
// SubWindow's.
SDKTagBaseC* SDKWindowTag(SDKDriverBaseC& driver);
void SDKSaveWindowSelection(SDKDriverBaseC& driver);
void SDKRestoreWindowSelection(SDKDriverBaseC& driver);
void SDKFlushWindowSelection(SDKDriverBaseC& driver);

// The driver whose dialog a runner started last (the kit's controls find their driver here).
SDKDriverBaseC* SDKGetDialogDriver();
void SDKSetDialogDriver(SDKDriverBaseC* pDriver);

// The exported colour-pick entry: calls the driver's SelectColorBegin.
int32_t StaticSelectColorBegin(SDKDriverBaseC* pDriver, int32_t lValue);
