// Binding of the runtime services of the dialogs and the preview.
#include "SDKDialogRuntime.h"

#include <atomic>

#include "kit/base/ZonCodes.h"
#include "platform/modules.h"
#include "runtime/vn1.h"

namespace {

namespace o = km::runtime::ordinal;

// Calls functions of the runtime module by ordinal, without linking to it. Bind looks the address
// up on first use and keeps it in the caller's slot; a failure is not kept, so a later call tries
// again once the runtime is loaded. Two threads may both do the lookup, but they store the same
// address. The kept address holds only while the runtime stays loaded, as GetModuleHandle takes no
// reference.
template <class F>
F* Bind(std::atomic<FARPROC>& slot, WORD ordinal) {
  FARPROC address = slot.load(std::memory_order_acquire);
  if (!address) {
    HMODULE runtime = GetModuleHandle(km::runtime::kModuleName);
    if (!runtime) return nullptr;
    address = GetProcAddress(runtime, MAKEINTRESOURCE(ordinal));
    if (!address) return nullptr;
    slot.store(address, std::memory_order_release);
  }
  return reinterpret_cast<F*>(address);
}

// Declares a static slot in the function that uses it, so each wrapper caches its own address. It
// also declares fn, which is null when the runtime or the ordinal is missing; the wrappers then
// return ZON_ERR_NOLIBRARY.
#define DIALOG_RUNTIME_FUNCTION(type, ordinal) \
  static std::atomic<FARPROC> slot{nullptr};   \
  auto* fn = Bind<type>(slot, ordinal)

}  // namespace

int32_t SDKRtRegisterDialog(HWND hwnd) {
  DIALOG_RUNTIME_FUNCTION(int32_t(HWND), o::kRegisterDialog);
  return fn ? fn(hwnd) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtPrepareImage(void* pItem, void* pImage) {
  DIALOG_RUNTIME_FUNCTION(int32_t(void*, void*), o::kPrepareImage);
  return fn ? fn(pItem, pImage) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtReleaseImage(void* pImage) {
  DIALOG_RUNTIME_FUNCTION(int32_t(void*), o::kReleaseImage);
  return fn ? fn(pImage) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtCreateModuleElement(const char* pszName, void* pRecord) {
  DIALOG_RUNTIME_FUNCTION(int32_t(uintptr_t, uintptr_t, void*, uintptr_t), o::kCreateModuleElement);
  // The name travels as an integer because this entry takes pointer-sized values; the first and
  // last arguments are passed as 0.
  return fn ? fn(0, reinterpret_cast<uintptr_t>(pszName), pRecord, 0) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtGiveImage(void* pRecord, void* pImage) {
  DIALOG_RUNTIME_FUNCTION(int32_t(void*, uintptr_t, uintptr_t), o::kGiveImage);
  return fn ? fn(pRecord, 0, reinterpret_cast<uintptr_t>(pImage)) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtCloseModuleElement(void* pRecord) {
  DIALOG_RUNTIME_FUNCTION(int32_t(void*), o::kCloseModuleElement);
  return fn ? fn(pRecord) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtRunChain(uintptr_t contextBlock, void* pBuffer, int32_t iSize) {
  DIALOG_RUNTIME_FUNCTION(int32_t(uintptr_t, void*, int32_t), o::kRunChain);
  return fn ? fn(contextBlock, pBuffer, iSize) : ZON_ERR_NOLIBRARY;
}
