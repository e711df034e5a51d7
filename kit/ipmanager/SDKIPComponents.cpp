// Creating the image-processing components and reading their texts.
#include "kit/ipmanager/SDKIPComponents.h"

#include "kit/base/ZonCodes.h"

namespace ip = km::ipcomp;

SDKBstrC::SDKBstrC(const char* pszText) {
  if (!pszText) return;
  m_b = km::platform::BstrFromText(pszText);
  if (!m_b) throw SDKComponentErrorC{E_OUTOFMEMORY, nullptr, IID_IUnknown};
}

int32_t SDKIPErrorCode(const SDKComponentErrorC& error) {
  switch (error.hr) {
    case REGDB_E_CLASSNOTREG:
    case CO_E_DLLNOTFOUND:
    case CO_E_ERRORINDLL:
    case CLASS_E_CLASSNOTAVAILABLE:
    case E_POINTER:
      return ZON_ERR_NOLIBRARY;
    case E_OUTOFMEMORY:
      return ZON_ERR_NOMEM;
    default:
      return ZON_ERR_SOFTWARE;
  }
}

HRESULT SDKIPCreate(const CLSID& clsid, const IID& iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IUnknown* unknown = nullptr;
  // In process only: a class is run from the module registered for it, never from a server of
  // another process or machine.
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  if (hr < 0) return hr;
  if (!unknown) return E_POINTER;
  hr = OleRun(unknown);
  if (hr >= 0) hr = unknown->QueryInterface(iid, ppv);
  unknown->Release();
  if (hr < 0) *ppv = nullptr;
  return hr;
}

std::string SDKIPStepName(ip::IIPStep* pStep) {
  SDKBstrC name;
  if (!pStep || pStep->GetName(name.Out()) < 0) return std::string();
  return name.Text();
}

std::string SDKIPStepSettings(ip::IIPStep* pStep) {
  SDKBstrC text;
  SDKIPCheck(SDKIPUse(pStep, ip::IID_IIPStep)->GetSettings(text.Out()), pStep, ip::IID_IIPStep);
  return text.Text();
}
