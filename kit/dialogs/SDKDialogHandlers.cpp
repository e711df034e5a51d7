// The dialog handlers a driver module exports, found by name, and the driver whose dialog a
// runner started last.
#include <atomic>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/modules.h"

namespace {
// Finds functions by name among a module's exports and calls them with the driver and a window,
// and passes a dialog's command to the matching control. The pointer here is shared by the whole
// module and is atomic, so it can be read and set from different threads; it does not own the
// driver.
std::atomic<SDKDriverBaseC*> g_pDialogDriver{nullptr};
}  // namespace

SDKDriverBaseC* SDKGetDialogDriver() { return g_pDialogDriver.load(); }
void SDKSetDialogDriver(SDKDriverBaseC* pDriver) { g_pDialogDriver.store(pDriver); }

SDKDialogHandler SDKFindDialogHandler(HMODULE hModule, const std::string& name, const char* pszSuffix) {
  if (name.empty() || !pszSuffix) return nullptr;
  const std::string plain = name + "_" + pszSuffix;
  FARPROC address = GetProcAddress(hModule, plain.c_str());
  if (!address) {
    // The 32-bit stdcall form of the name, where 8 is the bytes of arguments. For "Page" and
    // "exitcancel" the lookups are "Page_exitcancel" and then "_Page_exitcancel@8".
    const std::string decorated = "_" + name + "_" + pszSuffix + "@8";
    address = GetProcAddress(hModule, decorated.c_str());
  }
  return reinterpret_cast<SDKDialogHandler>(address);
}

SDKDialogHandler SDKFindPushFunction(HMODULE hModule, const std::string& name) {
  if (name.empty()) return nullptr;
  FARPROC address = GetProcAddress(hModule, name.c_str());
  if (!address) address = GetProcAddress(hModule, ("_" + name + "@8").c_str());
  return reinterpret_cast<SDKDialogHandler>(address);
}

bool SDKDriverBaseC::CallDialogHandler(const std::string& name, const char* pszSuffix, HWND hwnd, int32_t& lResult) {
  SDKDialogHandler handler = SDKFindDialogHandler(GetModuleHandle(), name, pszSuffix);
  // Without a handler lResult keeps the caller's value, so false must be checked first.
  if (!handler) return false;
  lResult = handler(this, hwnd);
  return true;
}

void SDKDriverBaseC::SDKCallExitCancelHandler(const char* pszName) {
  if (!pszName || !*pszName) return;
  int32_t ignored = 0;
  CallDialogHandler(pszName, "exitcancel", nullptr, ignored);
}

void SDKDriverBaseC::DispatchControlCommand(WPARAM wParam, HWND hwndDialog) {
  const int id = LOWORD(wParam);
  for (SDKControlListNodeC* node = GetControlList()->m_pNext; node != GetControlList(); node = node->m_pNext) {
    auto* control = static_cast<SDKCustCtrlC*>(node);
    HWND window = control->m_hChild;
    if (!window) continue;
    HWND parent = GetParent(window);
    // Accepts controls placed directly in the dialog or one level deeper, such as on a panel.
    if (parent != hwndDialog && (!parent || GetParent(parent) != hwndDialog)) continue;
    if (GetDlgCtrlID(window) != id) continue;
    control->OnPush();
    // Stops at the first match, so the list is not walked further after OnPush, which may have
    // changed it.
    return;
  }
}
