// The driver module's process-wide state and its start-up entry.
//
// DllMain records the module instance handle on every call; on process attach it zeroes the
// open-instance count, lets a trace ended by an earlier unload start again, registers the
// module's resources (kDriverResources) and loads the
// rich-edit control library, on process detach it frees that library and the resources again and
// ends the trace ("Driver unloaded on ..." and its file closed). The open-instance count is
// raised by every opening of a driver instance and lowered by every end.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "platform/ui/resources.h"

// The module's dialog templates (driver/module/KM310.kmrc).
extern const km::platform::ui::ResourceTable kDriverResources;

namespace km::driver {

BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);

// The module instance handle DllMain recorded last (null before its first call).
HINSTANCE ModuleInstance();

// Number of driver instances opened and not yet ended.
int32_t OpenInstanceCount();
void RaiseOpenInstanceCount();
void LowerOpenInstanceCount();

// The rich-edit library handle, null when it is not loaded.
HMODULE RichEditLibrary();

}  // namespace km::driver
