// Binding of the kit runtime by ordinal.
#include "kit/base/SDKRuntime.h"

#include <atomic>

#include "kit/base/ZonCodes.h"
#include "platform/modules.h"
#include "runtime/vn1.h"

namespace {

namespace o = km::runtime::ordinal;

// The address of a runtime export, bound once it is found.
template <class F>
F* Bind(std::atomic<FARPROC>& slot, WORD ordinal) {
  // Only a found address is kept, so a call made before the runtime is loaded fails and a later
  // one looks again. Two threads may both find the slot empty and both search; they store the same
  // address.
  FARPROC address = slot.load(std::memory_order_acquire);
  if (!address) {
    // GetModuleHandle neither loads the module nor adds a reference to it. The runtime must
    // already be in the process and must stay loaded as long as a bound address is used.
    HMODULE runtime = GetModuleHandle(km::runtime::kModuleName);
    if (!runtime) return nullptr;
    // MAKEINTRESOURCE puts the ordinal where GetProcAddress takes a name, so the export is found
    // by number.
    address = GetProcAddress(runtime, MAKEINTRESOURCE(ordinal));
    if (!address) return nullptr;
    slot.store(address, std::memory_order_release);
  }
  // Nothing checks F against the export. A wrong parameter list or calling convention still
  // compiles and breaks the call itself.
  return reinterpret_cast<F*>(address);
}

// The slot is a static local, so each function that uses the macro binds its own address. It
// declares both slot and fn, so it fits only once in a scope, and fn must be tested for null
// before the call.
#define KIT_RUNTIME_FUNCTION(type, ordinal)       \
  static std::atomic<FARPROC> slot{nullptr};      \
  auto* fn = Bind<type>(slot, ordinal)

}  // namespace

// The pattern of most wrappers here: ZON_ERR_NOLIBRARY when the export can't be bound, else the
// export's own result passed on unchanged.
int32_t SDKRtAttach() {
  KIT_RUNTIME_FUNCTION(int32_t(), o::kAttach);
  return fn ? fn() : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtDetach() {
  KIT_RUNTIME_FUNCTION(int32_t(), o::kDetach);
  return fn ? fn() : ZON_ERR_NOLIBRARY;
}

// The 32-bit handle widens to the pointer-sized first parameter of the export without sign
// extension.
int32_t SDKRtChainSend(uint32_t dwOwnHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t, WORD, uintptr_t, uintptr_t), o::kChainSend);
  return fn ? fn(dwOwnHandle, wCode, lParam1, lParam2) : ZON_ERR_NOLIBRARY;
}

// The export takes one argument more than the wrapper: a fixed 0 goes ahead of the context handle.
// If it can't be bound, pszBuffer is left as it was, so look at the result before reading the
// text.
int32_t SDKRtErrorText(uint32_t dwContextHandle, int32_t lCode, char* pszBuffer, int32_t iSize) {
  KIT_RUNTIME_FUNCTION(int32_t(uint32_t, uintptr_t, int32_t, char*, int32_t), o::kErrorText);
  return fn ? fn(0, dwContextHandle, lCode, pszBuffer, iSize) : ZON_ERR_NOLIBRARY;
}

// Null when the export can't be bound, and *piSize is then not written.
const char* SDKRtLookupText(const char* pszText, int32_t* piSize) {
  KIT_RUNTIME_FUNCTION(const char*(const char*, int32_t*), o::kLookupText);
  return fn ? fn(pszText, piSize) : nullptr;
}

// On a missing export the result is null, not pszBuffer, and nothing has been copied.
char* SDKRtCopyText(char* pszBuffer, const char* pszLocalised, int32_t iSize) {
  KIT_RUNTIME_FUNCTION(char*(char*, const char*, int32_t), o::kCopyText);
  return fn ? fn(pszBuffer, pszLocalised, iSize) : nullptr;
}

int32_t SDKRtResourceContext(SDKDriverBaseC* pDriver, const char* pszModuleName) {
  KIT_RUNTIME_FUNCTION(int32_t(void*, const char*), o::kResourceContext);
  return fn ? fn(pDriver, pszModuleName) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtLoadLocalisation(const char* pszFileName) {
  KIT_RUNTIME_FUNCTION(int32_t(const char*), o::kLoadLocalisation);
  return fn ? fn(pszFileName) : ZON_ERR_NOLIBRARY;
}

// The count is 16 bits wide, so one call takes at most 65535; a caller with a larger count has to
// split it.
int32_t SDKRtInvertBytes(void* pDestination, const void* pSource, uint16_t wCount) {
  KIT_RUNTIME_FUNCTION(int32_t(void*, const void*, WORD), o::kInvertBytes);
  return fn ? fn(pDestination, pSource, wCount) : ZON_ERR_NOLIBRARY;
}

// The second argument is fixed at 1. Callers must be ready for null, which is also the answer when
// the export can't be bound.
void* SDKRtChainAlloc(uint32_t dwSize) {
  KIT_RUNTIME_FUNCTION(void*(uint32_t, uint32_t), o::kChainAlloc);
  return fn ? fn(dwSize, 1) : nullptr;
}

// A null block is dropped here and never reaches the runtime. The export's result is discarded, so
// a failure to free goes unseen.
void SDKRtChainFree(void* pBlock) {
  KIT_RUNTIME_FUNCTION(int32_t(void*), o::kChainFree);
  if (fn && pBlock) fn(pBlock);
}

// The handle and the error code share one return value: check for ZON_ERR_NOLIBRARY before passing
// the result on as hFile.
int32_t SDKRtTableFileOpen(const char* pszName) {
  KIT_RUNTIME_FUNCTION(int32_t(const char*, uint32_t, uint32_t, uint32_t, uint32_t), o::kTableFileOpen);
  return fn ? fn(pszName, 0, 0, 0, 0) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtTableFileRead(int32_t hFile, void* pBuffer, int32_t iCount) {
  KIT_RUNTIME_FUNCTION(int32_t(int32_t, void*, int32_t), o::kTableFileRead);
  return fn ? fn(hFile, pBuffer, iCount) : ZON_ERR_NOLIBRARY;
}

void SDKRtTableFileClose(int32_t hFile) {
  KIT_RUNTIME_FUNCTION(int32_t(int32_t), o::kTableFileClose);
  if (fn) fn(hFile);
}

int32_t SDKRtRegisterDialog(HWND hwnd) {
  KIT_RUNTIME_FUNCTION(int32_t(HWND), o::kRegisterDialog);
  return fn ? fn(hwnd) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtPrepareImage(void* pItem, void* pImage) {
  KIT_RUNTIME_FUNCTION(int32_t(void*, void*), o::kPrepareImage);
  return fn ? fn(pItem, pImage) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtReleaseImage(void* pImage) {
  KIT_RUNTIME_FUNCTION(int32_t(void*), o::kReleaseImage);
  return fn ? fn(pImage) : ZON_ERR_NOLIBRARY;
}

// Shares its export with SDKRtOpenModuleOnFunction. The second argument carries either a name or a
// function address, and the last one goes with it: 0 for the name, 1 for the function.
int32_t SDKRtCreateModuleElement(const char* pszName, void* pRecord) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t, uintptr_t, void*, uintptr_t), o::kCreateModuleElement);
  return fn ? fn(0, reinterpret_cast<uintptr_t>(pszName), pRecord, 0) : ZON_ERR_NOLIBRARY;
}

// Shares its export with SDKRtStartModule; here the pointer-sized last argument holds the image's
// address.
int32_t SDKRtGiveImage(void* pRecord, void* pImage) {
  KIT_RUNTIME_FUNCTION(int32_t(void*, uintptr_t, uintptr_t), o::kGiveImage);
  return fn ? fn(pRecord, 0, reinterpret_cast<uintptr_t>(pImage)) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtCloseModuleElement(void* pRecord) {
  KIT_RUNTIME_FUNCTION(int32_t(void*), o::kCloseModuleElement);
  return fn ? fn(pRecord) : ZON_ERR_NOLIBRARY;
}

// Takes the context as an integer, which lets SDKRtRunModule pass the address of a record through
// the same binding.
int32_t SDKRtRunChain(uintptr_t contextBlock, void* pBuffer, int32_t iSize) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t, void*, int32_t), o::kRunChain);
  return fn ? fn(contextBlock, pBuffer, iSize) : ZON_ERR_NOLIBRARY;
}

// Answers 0 and not ZON_ERR_NOLIBRARY when the export can't be bound, so the result alone doesn't
// tell the caller that the runtime was missing.
int32_t SDKRtCurrentLanguage(int32_t lLanguage) {
  KIT_RUNTIME_FUNCTION(int32_t(int32_t), o::kCurrentLanguage);
  return fn ? fn(lLanguage) : 0;
}

// ---- Image containers and modules of the filter thread ----

int32_t SDKRtOpenModuleOnFunction(int32_t (*pfnProc)(uintptr_t, uint32_t, uintptr_t, uintptr_t), void* pRecord) {
  // The last argument of 1 goes with a function address in second place; SDKRtCreateModuleElement
  // passes 0 there with a name.
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t, uintptr_t, void*, uintptr_t), o::kCreateModuleElement);
  return fn ? fn(0, reinterpret_cast<uintptr_t>(pfnProc), pRecord, 1) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtStartModule(void* pRecord, uintptr_t value) {
  KIT_RUNTIME_FUNCTION(int32_t(void*, uintptr_t, uintptr_t), o::kGiveImage);
  return fn ? fn(pRecord, 0, value) : ZON_ERR_NOLIBRARY;
}

// Has no slot of its own; the binding and the missing-runtime result are those of SDKRtRunChain.
int32_t SDKRtRunModule(void* pRecord, void* pBuffer, int32_t iSize) {
  return SDKRtRunChain(reinterpret_cast<uintptr_t>(pRecord), pBuffer, iSize);
}

int32_t SDKRtClosePipeEnd(void* pRecord) {
  KIT_RUNTIME_FUNCTION(int32_t(void*), o::kClosePipeEnd);
  return fn ? fn(pRecord) : ZON_ERR_NOLIBRARY;
}

// dwValue is unsigned and widens with zeros, so on a 64-bit build a value with the top bit set
// doesn't become negative.
int32_t SDKRtSetImageTag(void* pImage, uint32_t dwTag, uint32_t dwValue) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t, uint32_t, uintptr_t), o::kSetImageTag);
  return fn ? fn(reinterpret_cast<uintptr_t>(pImage), dwTag, dwValue) : ZON_ERR_NOLIBRARY;
}

// *plValue is not written when the export can't be bound; test the result before using it.
int32_t SDKRtGetImageTag(void* pImage, uint32_t dwTag, int32_t* plValue) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t, uint32_t, void*), o::kGetImageTag);
  return fn ? fn(reinterpret_cast<uintptr_t>(pImage), dwTag, plValue) : ZON_ERR_NOLIBRARY;
}

// The second argument is fixed at 1. Without a binding *pContainer keeps its former value, so
// initialise it or check the result.
int32_t SDKRtCreateContainer(uintptr_t* pContainer) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t*, int32_t), o::kCreateContainer);
  return fn ? fn(pContainer, 1) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtReleaseContainer(uintptr_t container) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t), o::kReleaseContainer);
  return fn ? fn(container) : ZON_ERR_NOLIBRARY;
}

// The fixed 0 and 1 stand between the id and the value; the value comes last and is widened to
// pointer size.
int32_t SDKRtSetContainerAttribute(uintptr_t container, uint32_t dwId, uint32_t dwValue) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t, uint32_t, uint32_t, uint32_t, uintptr_t), o::kSetContainerAttribute);
  return fn ? fn(container, dwId, 0, 1, dwValue) : ZON_ERR_NOLIBRARY;
}

// The export takes twelve arguments, of which five vary. The type list and the call must stay in
// step in number, order and width, with the client rectangle ahead of the clip rectangle.
int32_t SDKRtDrawContainer(uintptr_t deviceContext, uintptr_t source, uintptr_t view, const int32_t* pClient,
                           const int32_t* pClip) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uint32_t, const void*, const void*,
                               uintptr_t, uintptr_t, uint32_t, uintptr_t, uintptr_t),
                       o::kDrawContainer);
  return fn ? fn(0, deviceContext, source, view, 0x8000, pClient, pClip, 0, 0, 2, 0, 0) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtAddImageData(void* pImage, const void* pData, int32_t iLength) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t, const void*, int32_t), o::kAddImageData);
  return fn ? fn(reinterpret_cast<uintptr_t>(pImage), pData, iLength) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtEndImage(void* pImage) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t), o::kEndImage);
  return fn ? fn(reinterpret_cast<uintptr_t>(pImage)) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtFilterThreadsStarting() {
  KIT_RUNTIME_FUNCTION(int32_t(), o::kFilterThreadsStarting);
  return fn ? fn() : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtFilterThreadBegin() {
  KIT_RUNTIME_FUNCTION(int32_t(), o::kFilterThreadBegin);
  return fn ? fn() : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtFilterThreadEnd() {
  KIT_RUNTIME_FUNCTION(int32_t(), o::kFilterThreadEnd);
  return fn ? fn() : ZON_ERR_NOLIBRARY;
}

// ---- Pages through the runtime's modules ----

int32_t SDKRtOpenNamedModule(const char* pszName, void* pRecord) {
  // Binds an export of its own that takes the name as a plain pointer, unlike
  // SDKRtCreateModuleElement, which passes it as an integer.
  KIT_RUNTIME_FUNCTION(int32_t(const char*, void*), o::kOpenNamedModule);
  return fn ? fn(pszName, pRecord) : ZON_ERR_NOLIBRARY;
}

// The image comes back through ppImage, which is not written when the export can't be bound.
int32_t SDKRtReadImageBegin(void* pRecord, void** ppImage) {
  KIT_RUNTIME_FUNCTION(int32_t(void*, void*), o::kReadImageBegin);
  return fn ? fn(pRecord, ppImage) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtReadImageBlock(void* pImage, void* pBuffer, int32_t iSize) {
  KIT_RUNTIME_FUNCTION(int32_t(uintptr_t, void*, int32_t), o::kReadImageBlock);
  return fn ? fn(reinterpret_cast<uintptr_t>(pImage), pBuffer, iSize) : ZON_ERR_NOLIBRARY;
}

int32_t SDKRtReadImageEnd(void* pImage) {
  KIT_RUNTIME_FUNCTION(int32_t(void*), o::kReadImageEnd);
  return fn ? fn(pImage) : ZON_ERR_NOLIBRARY;
}
