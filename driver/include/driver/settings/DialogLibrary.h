// What the driver hands the maker's dialog library ("ruvdlg.dll") with each of its dialogs: the
// caller record with the driver's three callbacks, and the dialogs' font; and the library's
// answers as the driver's codes.
#pragma once

#include <cstdint>
#include <string>

#include "driver/helpers/HelpFunctions.h"
#include "platform/interfaces/ruvdlg.h"
#include "platform/types.h"

class SDKDriverBaseC;

namespace km::driver {

// The caller record of a dialog of the driver: the window registration, the driver's localised
// texts and the dialog's help topic, all over the request (the driver and the dialog's number),
// the flags, the kit runtime's language and the title. The request and the title must outlive
// the dialog.
km::ruvdlg::ColorDialogCaller DialogLibraryCaller(HelpTopicRequest& request, int32_t lFlags, const char* pszTitle);

// The library's answer as the driver's code: 0; 1223 (cancelled) ZON_ERR_CANCEL; 87 (invalid
// parameter) ZON_ERR_PARAM; any other ZON_ERR_SOFTWARE.
int32_t DialogLibraryCode(int32_t lAnswer);

// The dialogs' font: the localised "MS Sans Serif/8" as its face (into face) and point size.
int32_t DialogLibraryFont(SDKDriverBaseC& driver, std::string& face);

}  // namespace km::driver
