// The dialog handlers a driver module exports, found by name, and the driver whose dialog a
// runner started last.
#include <atomic>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/input.h"
#include "platform/modules.h"

namespace {
std::atomic<SDKDriverBaseC*> g_pDialogDriver{nullptr};
}  // namespace

SDKDriverBaseC* SDKGetDialogDriver() { return g_pDialogDriver.load(); }
void SDKSetDialogDriver(SDKDriverBaseC* pDriver) { g_pDialogDriver.store(pDriver); }

SDKDialogHandler SDKFindNamedExport(HMODULE hModule, const std::string& plain, const std::string& decorated,
                                    size_t iBufferSize) {
  // A name is looked up whole or not at all: one whose decorated form does not fit the buffer
  // is not looked up (a cut name could find another export).
  if (plain.empty() || decorated.size() >= iBufferSize) return nullptr;
  FARPROC address = GetProcAddress(hModule, plain.c_str());
  if (!address) address = GetProcAddress(hModule, decorated.c_str());
  return reinterpret_cast<SDKDialogHandler>(address);
}

SDKDialogHandler SDKFindDialogHandler(HMODULE hModule, const std::string& name, const char* pszSuffix,
                                      size_t iBufferSize) {
  if (name.empty() || !pszSuffix) return nullptr;
  const std::string plain = name + "_" + pszSuffix;
  return SDKFindNamedExport(hModule, plain, "_" + plain + "@8", iBufferSize);
}

SDKDialogHandler SDKFindPushFunction(HMODULE hModule, const std::string& name) {
  return SDKFindNamedExport(hModule, name, "_" + name + "@8", SDK_HANDLER_NAME_SIZE);
}

bool SDKShiftAndControlHeld() {
  // Query both keys: each query consumes its own pressed bit.
  const bool shift = (static_cast<uint16_t>(GetAsyncKeyState(VK_SHIFT)) & 0x8001) == 0x8001;
  const bool control = (static_cast<uint16_t>(GetAsyncKeyState(VK_CONTROL)) & 0x8001) == 0x8001;
  return shift && control;
}

bool SDKDriverBaseC::CallDialogHandler(const std::string& name, const char* pszSuffix, HWND hwnd, int32_t& lResult) {
  SDKDialogHandler handler = SDKFindDialogHandler(GetModuleHandle(), name, pszSuffix);
  if (!handler) return false;
  lResult = handler(this, hwnd);
  return true;
}

void SDKDriverBaseC::SDKCallExitCancelHandler(const char* pszName) {
  if (!pszName || !*pszName) return;
  int32_t ignored = 0;
  CallDialogHandler(pszName, "exitcancel", nullptr, ignored);
}

bool SDKDriverBaseC::FindDialogControl(uint32_t dwId, HWND hwndDialog, SDKCustCtrlC** ppControl) {
  if (ppControl) *ppControl = nullptr;
  for (SDKControlListNodeC* node = GetControlList()->m_pNext; node != GetControlList(); node = node->m_pNext) {
    auto* control = static_cast<SDKCustCtrlC*>(node);
    HWND window = control->m_hChild;
    if (!window) continue;
    HWND parent = GetParent(window);
    if (parent != hwndDialog && (!parent || GetParent(parent) != hwndDialog)) continue;
    if (static_cast<uint32_t>(GetDlgCtrlID(window)) != dwId) continue;
    if (ppControl) *ppControl = control;
    return control->IsPushControl();
  }
  return false;
}

void SDKDriverBaseC::PushControlById(uint32_t dwId, HWND hwndDialog) {
  SDKCustCtrlC* control = nullptr;
  FindDialogControl(dwId, hwndDialog, &control);
  if (control) control->OnPush();
}

void SDKDriverBaseC::DispatchControlCommand(WPARAM wParam, HWND hwndDialog) {
  PushControlById(LOWORD(wParam), hwndDialog);
}
