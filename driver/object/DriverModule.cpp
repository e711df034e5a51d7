// The module's start-up entry and its process-wide state.
#include "driver/object/DriverModule.h"

#include <atomic>

#include "driver/helpers/RuvPanelC.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "platform/modules.h"

namespace km::driver {
namespace {

std::atomic<HINSTANCE> g_hInstance{nullptr};
std::atomic<int32_t> g_lOpenInstances{0};
std::atomic<HMODULE> g_hRichEdit{nullptr};

}  // namespace

BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  g_hInstance = hInstance;
  SDKSetModuleInstance(hInstance);
  if (dwReason == DLL_PROCESS_ATTACH) {
    SDKTraceRestart();
    g_lOpenInstances = 0;
    if (hInstance) km::platform::ui::RegisterModuleResources(hInstance, kDriverResources);
    g_hRichEdit = LoadLibraryEx("riched32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  } else if (dwReason == DLL_PROCESS_DETACH) {
    // At the process's end (lpReserved not null) only the trace ends: the process takes the rest,
    // and what the library made since it was loaded may be gone already.
    if (!lpReserved) {
      if (HMODULE richEdit = g_hRichEdit.exchange(nullptr)) FreeLibrary(richEdit);
      PanelLabelTable::Free();
      if (hInstance) km::platform::ui::UnregisterModuleResources(hInstance);
    }
    // The trace's last line, and its file closed, as the library goes.
    SDKTraceEnd();
  }
  return TRUE;
}

HINSTANCE ModuleInstance() { return g_hInstance.load(); }

int32_t OpenInstanceCount() { return g_lOpenInstances.load(); }
void RaiseOpenInstanceCount() { ++g_lOpenInstances; }
void LowerOpenInstanceCount() { --g_lOpenInstances; }

HMODULE RichEditLibrary() { return g_hRichEdit.load(); }

}  // namespace km::driver
