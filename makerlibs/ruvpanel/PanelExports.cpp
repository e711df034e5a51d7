// The scan-panel library's module entry and export table.
#include "PanelModule.h"
#include "RuvPanel.h"
#include "platform/modules.h"

namespace km::ruvpanel {

namespace {

// Ties the library to its loading and unloading. Attaching keeps the module instance and registers
// the window classes; a plain unload takes the registration back. The window code reads the
// instance through ModuleInstance whenever it creates a window, so the attach has to run first.
// The table at the end pairs each exported name with its function.
HINSTANCE g_hInstance = nullptr;

// At the process's end (reserved not null) the panels are left as they are: the process takes
// them, and the library's state may be gone already.
BOOL Attach(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    g_hInstance = hInstance;
    // Both window classes are needed, the panel's and that of the library thread's message window,
    // so FALSE is answered when either registration fails.
    return RegisterPanelClass(hInstance) ? TRUE : FALSE;
  }
  // This call also destroys the remaining panels and waits for the library's thread to end, which
  // needs a process that is still running normally.
  if (dwReason == DLL_PROCESS_DETACH && !lpReserved) UnregisterPanelClass(hInstance);
  // Thread attach and detach notices also end here, with nothing to do.
  return TRUE;
}

}  // namespace

HINSTANCE ModuleInstance() { return g_hInstance; }

}  // namespace km::ruvpanel

using namespace km::ruvpanel;
using km::platform::Export;

KM_MODULE_EXPORTS(&Attach, nullptr,
                  Export("CreatePanelA", &CreatePanelA), Export("CreatePanelExA", &CreatePanelExA),
                  Export("DestroyPanel", &DestroyPanel), Export("ShowPanel", &ShowPanel),
                  Export("PrescanA", &PrescanA), Export("CancelPrescan", &CancelPrescan),
                  Export("SetPanelState", &SetPanelState), Export("GetPanelState", &GetPanelState),
                  Export("RuvMemoryAlloc", &RuvMemoryAlloc), Export("RuvMemoryFree", &RuvMemoryFree),
                  Export("SetScannerInfoW", &SetScannerInfoW), Export("DeleteScannerInfo", &DeleteScannerInfo),
                  Export("NotifyPanel", &NotifyPanel), Export("GetVersionA", &GetVersionA),
                  Export("GetWindowType", &GetWindowType), Export("GetWindowHandle", &GetWindowHandle),
                  Export("SetScrollMode", &SetScrollMode),
                  Export("GetLogMaxSize", &GetLogMaxSize), Export("SetLogMaxSize", &SetLogMaxSize),
                  Export("GetLogFileA", &GetLogFileA), Export("SetLogFileA", &SetLogFileA),
                  Export("WriteLogA", &WriteLogA), Export("WriteMemoryLog", &WriteMemoryLog),
                  Export("GetConstantStringA", &GetConstantStringA),
                  Export("WriteHandleMessageLog", &WriteHandleMessageLog), Export("VMMap", &VMMap),
                  Export("GetZonProfileName", &GetZonProfileName), Export("GetZonProfileInt", &GetZonProfileInt),
                  Export("GetZonProfileString", &GetZonProfileString),
                  Export("WriteZonProfileString", &WriteZonProfileString))
