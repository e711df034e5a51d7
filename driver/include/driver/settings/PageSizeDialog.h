// The dialogs' page-size buttons and the page-size dialog ("PAGESIZEDIALOG"), where the user
// names a size of their own:
//   - SDKAddPageSize ("Custom..."): runs the dialog; when the list is full afterwards, the
//     dialog's controls are updated and the focus moves to the control after the button.
//   - SDKDeletePageSize ("Delete"): deletes the selected size the user added after asking; with
//     Shift held, asks to reset all page sizes to the standard ones. PageSizeEx's list is built
//     again. When nothing is left to delete, the focus moves to the control before the button.
//   - SDKCustomAutoSize: scans the page in the feeder at the lowest resolution and the first
//     image format, lets the page filters measure it and sets CustomPageWidthInch and
//     CustomPageLengthInch to what they found; every setting is put back as it was, also when
//     the scan or the filters fail. 0, or the scan's or filters' code.
//   - The dialog's handlers: the start keeps every setting's value, shows the page unturned and
//     the scan area's size within the driver's limits for a custom size; the exit refuses a name
//     that is empty, holds "\" or is a standard size's ("Invalid name.", the dialog stays open),
//     asks before a size of that name (or of its turned name) is replaced, stores the size,
//     puts the settings back and selects the new size; the exit-cancel puts the settings back.
// Texts are looked up in the runtime's translations; an insert goes in as it stands.
#pragma once

#include <cstdint>
#include <span>

#include "platform/modules.h"
#include "platform/types.h"

class SDKDriverBaseC;

namespace km::driver {

int32_t SDKAddPageSize(SDKDriverBaseC* pDriver, HWND hButton);
int32_t SDKDeletePageSize(SDKDriverBaseC* pDriver, HWND hButton);
int32_t SDKCustomAutoSize(SDKDriverBaseC* pDriver, HWND hButton);

// Asks whether the page size of the name is to be overwritten (Yes and No, owned by the active
// window, under the caption): the box's answer, -1 for a null name.
int32_t ConfirmPageSizeOverwrite(SDKDriverBaseC* pDriver, const char* pszName, const char* pszCaption);
// Before a size of the name is stored: when a size of the name exists, or else one of its turned
// name, asks about it; any answer but Yes gives ZON_ERR_CANCEL, Yes deletes both names. 0 to go
// on.
int32_t PreparePageSizeOverwrite(SDKDriverBaseC* pDriver, const char* pszName, const char* pszCaption);

int32_t PAGESIZEDIALOG_start(SDKDriverBaseC* pDriver, HWND hDialog);
// 0 to close, ZON_ERR_CANCEL to keep the dialog open.
int32_t PAGESIZEDIALOG_exit(SDKDriverBaseC* pDriver, HWND hDialog);
int32_t PAGESIZEDIALOG_exitcancel(SDKDriverBaseC* pDriver, HWND hDialog);

// Their entries in the module's export table: the push functions by their plain names, the
// handlers decorated ("_PAGESIZEDIALOG_start@8" ...).
std::span<const km::platform::ExportEntry> PageSizeDialogExports();

}  // namespace km::driver
