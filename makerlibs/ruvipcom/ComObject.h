// The server's COM plumbing: reference counting, IDispatch's operations (no type information is
// kept, so they answer E_NOTIMPL), and the count of live objects the module answers for.
#pragma once

#include <atomic>
#include <initializer_list>
#include <string>

#include "platform/com.h"

namespace km::ipcom {

// Objects of the server alive now.
std::atomic<int>& LiveObjects();

template <class I>
class CDispatchImpl : public I {
 public:
  CDispatchImpl() { ++LiveObjects(); }
  CDispatchImpl(const CDispatchImpl&) = delete;
  CDispatchImpl& operator=(const CDispatchImpl&) = delete;

  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  virtual ~CDispatchImpl() { --LiveObjects(); }

  // QueryInterface for IUnknown, IDispatch and the interface ids given, all answered by this.
  HRESULT Answer(REFIID riid, void** ppv, std::initializer_list<const IID*> ids) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    bool known = riid == IID_IUnknown || riid == IID_IDispatch;
    for (const IID* id : ids) known = known || riid == *id;
    if (!known) return E_NOINTERFACE;
    *ppv = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_refs{1};
};

// An out-text: a new BSTR of the 8-bit text, E_OUTOFMEMORY when it cannot be made.
inline HRESULT OutText(BSTR* out, const std::string& text) {
  if (!out) return E_POINTER;
  *out = km::platform::BstrFromText(text.c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The server's own failures.
inline constexpr HRESULT IPCOM_E_FORMAT = static_cast<HRESULT>(0x80040201u);   // a page it cannot take
inline constexpr HRESULT IPCOM_E_SHORTPAGE = static_cast<HRESULT>(0x80040202u);  // fewer bytes than rows
inline constexpr HRESULT IPCOM_E_NORUNTIME = static_cast<HRESULT>(0x80040203u);  // no kit runtime loaded
// A failure the kit runtime answered (its negative code in the low 16 bits, made positive).
inline HRESULT RuntimeFailure(int32_t code) {
  return static_cast<HRESULT>(0xA0040000u | (static_cast<uint32_t>(-code) & 0xFFFFu));
}

#define KM_IPCOM_RESERVED(n) \
  HRESULT Reserved##n() override { return E_NOTIMPL; }

}  // namespace km::ipcom
