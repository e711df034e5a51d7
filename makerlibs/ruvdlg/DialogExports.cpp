// The dialog library's export table.
#include "ColorConversion.h"
#include "ColorDialog.h"
#include "platform/modules.h"

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("ColorRGBtoHSV", &km::ruvdlg::ColorRGBtoHSV),
                  Export("ColorHSVtoRGB", &km::ruvdlg::ColorHSVtoRGB),
                  Export("ShowColorDialogA", &km::ruvdlg::ShowColorDialogA))
