// Private: the export table of the system's "hhctrl.ocx" (the module table lists it beside
// comctl32).
#pragma once

#include "platform/modules.h"

namespace km::platform::ui {
const ModuleExports* HtmlHelpExports();
}  // namespace km::platform::ui
