// The processing list and the image object.
//
// The list's text names each step by its class id and its settings, "{class id}:settings", the
// steps parted by "|": one line, fit for a setting's text.
#include <string>
#include <vector>

#include "ComObject.h"
#include "IPResults.h"
#include "IPSteps.h"

namespace km::ipcom {

namespace {

namespace ip = km::ipcomp;

// Keeps an ordered list of steps and runs them over one page. An image object only carries the
// handle of a page tag set; Process takes it from there, loads the page, lets each step work on it
// in turn and wraps page data and findings in a result. The list can be built step by step or from
// its text, and both ways fill the same vector. Positions given by callers count from 1, while the
// vector counts from 0.
class CImageObject final : public CDispatchImpl<ip::IIPImage> {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv, {&ip::IID_IIPImage}); }
  HRESULT SetSource(ULONG_PTR pageTags) override {
    m_source = pageTags;
    return S_OK;
  }
  HRESULT GetSource(ULONG_PTR* p) override {
    if (!p) return E_POINTER;
    *p = m_source;
    return S_OK;
  }

 private:
  ULONG_PTR m_source = 0;
};

class CProcessList final : public CDispatchImpl<ip::IIPProcessList> {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv, {&ip::IID_IIPProcessList}); }
  // Appending is inserting one past the last position, so the checks and the added reference live
  // in Insert alone.
  HRESULT Add(IIPStep* step) override { return Insert(step, static_cast<LONG>(m_steps.size()) + 1); }
  HRESULT Item(LONG index, IIPStep** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!Valid(index)) return DISP_E_BADINDEX;
    *pp = m_steps[static_cast<size_t>(index - 1)];
    (*pp)->AddRef();
    return S_OK;
  }
  HRESULT IndexOf(BSTR name, LONG* p) override {
    if (!p) return E_POINTER;
    *p = 0;
    const std::string wanted = km::platform::TextFromBstr(name);
    // The search ends at the first match, so among steps of the same name the lowest position is
    // answered, and 0 means none.
    for (size_t i = 0; i < m_steps.size() && *p == 0; ++i)
      if (wanted == CoreOf(m_steps[i])->Name()) *p = static_cast<LONG>(i + 1);
    return S_OK;
  }
  HRESULT Count(LONG* p) override {
    if (!p) return E_POINTER;
    *p = static_cast<LONG>(m_steps.size());
    return S_OK;
  }
  HRESULT Insert(IIPStep* step, LONG position) override {
    if (!step) return E_POINTER;
    if (position < 1 || static_cast<size_t>(position) > m_steps.size() + 1) return DISP_E_BADINDEX;
    // This check lets IndexOf, GetText and Process use CoreOf on stored steps without testing for
    // null.
    if (!CoreOf(step)) return E_NOINTERFACE;  // a step of another server cannot run here
    step->AddRef();
    m_steps.insert(m_steps.begin() + (position - 1), step);
    return S_OK;
  }
  HRESULT Remove(VARIANT index) override {
    VARIANT i;
    VariantInit(&i);
    // The index may come in any type that converts to a long, such as the string "2".
    if (VariantChangeType(&i, &index, 0, VT_I4) < 0) return DISP_E_TYPEMISMATCH;
    if (!Valid(i.lVal)) return DISP_E_BADINDEX;
    m_steps[static_cast<size_t>(i.lVal - 1)]->Release();
    m_steps.erase(m_steps.begin() + (i.lVal - 1));
    return S_OK;
  }
  HRESULT Clear() override {
    for (IIPStep* s : m_steps) s->Release();
    m_steps.clear();
    return S_OK;
  }
  HRESULT Move(LONG from, LONG to) override {
    if (!Valid(from) || !Valid(to)) return DISP_E_BADINDEX;
    IIPStep* step = m_steps[static_cast<size_t>(from - 1)];
    m_steps.erase(m_steps.begin() + (from - 1));
    // The target position is that in the finished list: moving 1 to 3 in A B C leaves B C after
    // the erase, and inserting at offset 2 gives B C A. The step's reference travels with it, so
    // no count changes.
    m_steps.insert(m_steps.begin() + (to - 1), step);
    return S_OK;
  }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT GetText(BSTR* p) override {
    std::string text;
    for (IIPStep* s : m_steps) {
      CStepCore* core = CoreOf(s);
      if (!text.empty()) text += '|';
      text += km::platform::GuidText(core->ClassId()) + ":" + core->Settings().Text();
    }
    return OutText(p, text);
  }
  HRESULT SetText(BSTR text) override {
    // The old steps go first, so they are lost even when the new text is refused. An empty text
    // just leaves an empty list.
    Clear();
    const std::string all = km::platform::TextFromBstr(text);
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find('|', at);
      if (end == std::string::npos) end = all.size();
      const std::string item = all.substr(at, end - at);
      at = end + 1;
      // Only the first colon parts id from settings; the settings may hold further colons.
      const size_t colon = item.find(':');
      GUID clsid{};
      if (colon == std::string::npos || km::platform::GuidFromText(item.substr(0, colon), &clsid) < 0)
        return E_INVALIDARG;
      IIPStep* step = NewStep(clsid);
      if (!step) return E_INVALIDARG;
      const bool read = CoreOf(step)->Settings().Parse(item.substr(colon + 1));
      // The reference from NewStep passes straight to the list, so there is no AddRef here; a step
      // whose settings do not parse is released instead.
      if (read) m_steps.push_back(step);
      else step->Release();
      if (!read) return E_INVALIDARG;  // the steps before it stay
    }
    return S_OK;
  }
  HRESULT Process(ip::IIPImage* image, ip::IIPResult** ppResult) override {
    if (!image || !ppResult) return E_POINTER;
    *ppResult = nullptr;
    ULONG_PTR source = 0;
    if (image->GetSource(&source) < 0 || !source) return E_INVALIDARG;
    CIPPage page;
    HRESULT hr = LoadPage(source, page);
    if (hr < 0) return hr;
    CIPFindings findings;
    bool changed = false;
    // All steps share one page, so each sees what those before it made of it, and order matters.
    // The first failure ends the run without a result.
    for (IIPStep* s : m_steps) {
      hr = CoreOf(s)->Run(page, findings, changed);
      if (hr < 0) return hr;
    }
    // An unchanged page is answered with the source's own tag set. The changed flag then tells the
    // result whether it has a set of its own to release.
    ULONG_PTR pageTags = source;
    if (changed) {
      hr = StorePage(page, &pageTags);
      if (hr < 0) return hr;
    }
    *ppResult = NewResult(page, pageTags, changed, std::move(findings));
    return S_OK;
  }

 private:
  ~CProcessList() override { Clear(); }
  bool Valid(LONG index) const { return index >= 1 && static_cast<size_t>(index) <= m_steps.size(); }
  // Each entry holds one reference, given up by Remove, Clear or the destructor.
  std::vector<IIPStep*> m_steps;
};

}  // namespace

IUnknown* NewProcessList() { return static_cast<ip::IIPProcessList*>(new CProcessList); }
IUnknown* NewImageObject() { return static_cast<ip::IIPImage*>(new CImageObject); }

}  // namespace km::ipcom
