// How the kit creates and calls the external image-processing components.
//
// A component is created in process only, from the module its class is registered with
// (CoCreateInstance for IUnknown with CLSCTX_INPROC_SERVER), put into its running state
// (OleRun) and asked for the interface wanted; the IUnknown is released. A failed call is a
// component error (SDKComponentErrorC), which carries the call's HRESULT, the interface and its
// id and is distinct from the kit's integer error codes; a null interface is one with E_POINTER.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/com.h"
#include "platform/interfaces/ipcomponents.h"

// A failed call of an image-processing component.
struct SDKComponentErrorC {
  HRESULT hr;
  const void* pInterface;
  IID iid;
};

// An owned interface pointer: released when it goes.
template <class I>
class SDKComPtr {
 public:
  SDKComPtr() = default;
  explicit SDKComPtr(I* p) : m_p(p) {}  // takes the reference p holds
  SDKComPtr(const SDKComPtr& o) : m_p(o.m_p) {
    if (m_p) m_p->AddRef();
  }
  SDKComPtr(SDKComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  SDKComPtr& operator=(SDKComPtr o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }
  ~SDKComPtr() {
    if (m_p) m_p->Release();
  }
  I* Get() const { return m_p; }
  I* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // The address to receive an out-interface; what it held is released first.
  I** Out() {
    *this = SDKComPtr();
    return &m_p;
  }
  I* Detach() { return std::exchange(m_p, nullptr); }

 private:
  I* m_p = nullptr;
};

// An owned BSTR.
class SDKBstrC {
 public:
  SDKBstrC() = default;
  // A BSTR of an 8-bit text; throws a component error E_OUTOFMEMORY when it cannot be made.
  explicit SDKBstrC(const char* pszText);
  SDKBstrC(const SDKBstrC&) = delete;
  SDKBstrC& operator=(const SDKBstrC&) = delete;
  ~SDKBstrC() { SysFreeString(m_b); }
  BSTR Get() const { return m_b; }
  BSTR* Out() {
    SysFreeString(m_b);
    m_b = nullptr;
    return &m_b;
  }
  // The 8-bit text (empty for none).
  std::string Text() const { return km::platform::TextFromBstr(m_b); }
  bool IsNull() const { return m_b == nullptr; }

 private:
  BSTR m_b = nullptr;
};

// The kit's error code of a component error: ZON_ERR_NOLIBRARY for a component that is not
// there (not registered, its module missing, no object), ZON_ERR_NOMEM for memory, else
// ZON_ERR_SOFTWARE.
int32_t SDKIPErrorCode(const SDKComponentErrorC& error);

// Throws a component error for a failed call.
inline void SDKIPCheck(HRESULT hr, const void* pInterface, const IID& iid) {
  if (hr < 0) throw SDKComponentErrorC{hr, pInterface, iid};
}
// The interface, or a component error E_POINTER when there is none.
template <class I>
I* SDKIPUse(I* p, const IID& iid) {
  if (!p) throw SDKComponentErrorC{E_POINTER, nullptr, iid};
  return p;
}

// Creates a component for the interface: S_OK with *ppv, or the failing step's HRESULT and null.
HRESULT SDKIPCreate(const CLSID& clsid, const IID& iid, void** ppv);
// The same, as an owned pointer; null when it fails.
template <class I>
SDKComPtr<I> SDKIPCreateFor(const CLSID& clsid, const IID& iid, HRESULT* pResult = nullptr) {
  void* p = nullptr;
  const HRESULT hr = SDKIPCreate(clsid, iid, &p);
  if (pResult) *pResult = hr;
  return SDKComPtr<I>(static_cast<I*>(p));
}
// The same; a failure is a component error.
template <class I>
SDKComPtr<I> SDKIPCreateOrThrow(const CLSID& clsid, const IID& iid) {
  HRESULT hr = S_OK;
  SDKComPtr<I> p = SDKIPCreateFor<I>(clsid, iid, &hr);
  SDKIPCheck(hr, nullptr, iid);
  return p;
}

// A step's name (GetName), empty when it cannot be read.
std::string SDKIPStepName(km::ipcomp::IIPStep* pStep);
// A step's settings text (GetSettings); a failure is a component error.
std::string SDKIPStepSettings(km::ipcomp::IIPStep* pStep);
