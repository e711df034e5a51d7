// The result of a processing run, its results collection, the collection's items and the
// bar-code results.
#include "IPResults.h"

#include <memory>
#include <utility>

#include "ComObject.h"

namespace km::ipcom {

namespace {

namespace ip = km::ipcomp;

// Presents the outcome of a run as a chain of objects: the result gives the page's measures and
// tag set, its collection gives items by position, and an item gives a patch code as text or a bar
// code as an object of its own. NewResult starts the chain from what Process hands over. The
// findings are fixed once the result is made and are shared between result and collections, while
// items and bar-code objects hold copies. The tag set stays with the result alone, which releases
// it only when it owns it.
HRESULT OutLong(LONG* p, int32_t value) {
  if (!p) return E_POINTER;
  *p = value;
  return S_OK;
}

class CBarcodeResult final : public CDispatchImpl<ip::IIPBarcodeResult> {
 public:
  explicit CBarcodeResult(CIPFinding code) : m_code(std::move(code)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv, {&ip::IID_IIPBarcodeResult}); }
  HRESULT GetText(BSTR* p) override { return OutText(p, m_code.text); }
  HRESULT GetCodeType(LONG* p) override { return OutLong(p, m_code.type); }
  HRESULT GetLeft(LONG* p) override { return OutLong(p, m_code.left); }
  HRESULT GetTop(LONG* p) override { return OutLong(p, m_code.top); }
  HRESULT GetWidth(LONG* p) override { return OutLong(p, m_code.width); }
  HRESULT GetHeight(LONG* p) override { return OutLong(p, m_code.height); }

 private:
  // A copy of the finding, so the object stays valid after its item is released.
  CIPFinding m_code;
};

class CResultItem final : public CDispatchImpl<ip::IIPResultItem> {
 public:
  explicit CResultItem(CIPFinding code) : m_code(std::move(code)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv, {&ip::IID_IIPResultItem}); }
  HRESULT GetName(BSTR* p) override { return OutText(p, m_code.barcode ? "Barcode" : "Patchcode"); }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT GetValue(VARIANT* p) override {
    if (!p) return E_POINTER;
    VariantInit(p);
    // The caller must look at the type: a patch code comes as VT_BSTR, a bar code as VT_DISPATCH.
    if (!m_code.barcode) {
      p->bstrVal = km::platform::BstrFromText(m_code.text.c_str());
      if (!p->bstrVal) return E_OUTOFMEMORY;
      // The type is set only once the string exists; on a failed allocation the caller keeps an
      // empty VARIANT that can be cleared as usual.
      p->vt = VT_BSTR;
      return S_OK;
    }
    p->vt = VT_DISPATCH;
    p->pdispVal = new CBarcodeResult(m_code);
    return S_OK;
  }

 private:
  CIPFinding m_code;
};

class CResults final : public CDispatchImpl<ip::IIPResults> {
 public:
  // Shares ownership of the findings, so a collection can outlive the result it came from.
  explicit CResults(std::shared_ptr<const CIPFindings> findings) : m_findings(std::move(findings)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv, {&ip::IID_IIPResults}); }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Item(LONG index, ip::IIPResultItem** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    // Positions count from 1: with three findings 1 to 3 are valid, and 0 or 4 answers
    // DISP_E_BADINDEX.
    if (index < 1 || static_cast<size_t>(index) > m_findings->size()) return DISP_E_BADINDEX;
    *pp = new CResultItem((*m_findings)[static_cast<size_t>(index - 1)]);
    return S_OK;
  }
  HRESULT Count(LONG* p) override { return OutLong(p, static_cast<int32_t>(m_findings->size())); }

 private:
  std::shared_ptr<const CIPFindings> m_findings;
};

class CResult final : public CDispatchImpl<ip::IIPResult> {
 public:
  // Takes only the measures from the page, not its samples, so the page may go once the result is
  // built. They describe the page after the last step.
  CResult(const CIPPage& page, ULONG_PTR pageTags, bool own, CIPFindings findings)
      : m_width(page.width),
        m_length(page.length),
        m_bps(page.bps),
        m_spp(page.spp),
        m_pageTags(pageTags),
        m_own(own),
        m_findings(std::make_shared<const CIPFindings>(std::move(findings))) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv, {&ip::IID_IIPResult}); }
  HRESULT GetWidth(LONG* p) override { return OutLong(p, m_width); }
  HRESULT GetLength(LONG* p) override { return OutLong(p, m_length); }
  HRESULT GetBitsPerSample(LONG* p) override { return OutLong(p, m_bps); }
  HRESULT GetSamplesPerPixel(LONG* p) override { return OutLong(p, m_spp); }
  // Hands out the handle without passing on ownership: a set the result owns ends with the result,
  // so the caller must hold the result while using it.
  HRESULT GetPageTags(ULONG_PTR* p) override {
    if (!p) return E_POINTER;
    *p = m_pageTags;
    return S_OK;
  }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT OpenReader(void* record) override { return OpenPageReader(m_pageTags, record); }
  HRESULT GetResults(ip::IIPResults** pp) override {
    if (!pp) return E_POINTER;
    *pp = new CResults(m_findings);
    return S_OK;
  }

 private:
  ~CResult() override {
    // Without a change the set is the source's and still belongs to whoever supplied it, so
    // releasing it here would pull it from under them.
    if (m_own) ReleasePageTags(m_pageTags);
  }
  int32_t m_width, m_length, m_bps, m_spp;
  ULONG_PTR m_pageTags;
  bool m_own;
  std::shared_ptr<const CIPFindings> m_findings;
};

}  // namespace

ip::IIPResult* NewResult(const CIPPage& page, ULONG_PTR pageTags, bool own, CIPFindings findings) {
  return new CResult(page, pageTags, own, std::move(findings));
}

}  // namespace km::ipcom
