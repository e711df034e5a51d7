// Private: the export table of the system's "comctl32.dll" (the module table lists it beside
// kernel32).
#pragma once

#include "platform/modules.h"

namespace km::platform::ui {
const ModuleExports* CommonControlsExports();
}  // namespace km::platform::ui
