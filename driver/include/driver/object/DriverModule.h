// The driver module's process-wide state and its start-up entry.
//
// DllMain records the module instance handle on every call; on process attach it zeroes the
// open-instance count and loads the rich-edit control library, on process detach it frees that
// library again. The open-instance count is raised by every opening of a driver instance and
// lowered by every end.
#pragma once

#include <cstdint>

#include "platform/types.h"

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
