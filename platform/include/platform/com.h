// The least of COM: a thread's COM initialisation and the creation of in-process classes
// registered by class id.
//
// An in-process class is registered as an installation registers it: HKEY_CLASSES_ROOT
// "CLSID\{class id}\InprocServer32", default value the server module's name. The module (a
// platform module: a shared object with its export table, or one registered in the process)
// exports "DllGetClassObject", which answers the class's factory for IID_IClassFactory.
// CoCreateInstance loads the module, asks it for the factory and the factory for the object;
// the module stays loaded.
#pragma once

#include <cstdint>
#include <string>

#include "platform/errors.h"
#include "platform/types.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using CLSID = GUID;
using IID = GUID;
using REFCLSID = const GUID&;
using REFIID = const GUID&;
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};

// {00000000-0000-0000-C000-000000000046} and {00000001-0000-0000-C000-000000000046}.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

#define CLSCTX_INPROC_SERVER 0x1u
#define S_FALSE static_cast<HRESULT>(1)
#define E_POINTER static_cast<HRESULT>(0x80004003u)
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#define CLASS_E_NOAGGREGATION static_cast<HRESULT>(0x80040110u)
#define CO_E_NOTINITIALIZED static_cast<HRESULT>(0x800401F0u)
#define CO_E_CLASSSTRING static_cast<HRESULT>(0x800401F3u)
#define CO_E_DLLNOTFOUND static_cast<HRESULT>(0x800401F8u)
#define CO_E_ERRORINDLL static_cast<HRESULT>(0x800401F9u)

// The server module's export: the factory of a class for IID_IClassFactory.
using DllGetClassObjectProc = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);

// Counted per thread: S_OK the first time, S_FALSE while the thread is initialised already.
HRESULT CoInitialize(LPVOID pvReserved);
// Undoes one CoInitialize of the thread; nothing when it has none.
void CoUninitialize();
// An object of a registered in-process class. CO_E_NOTINITIALIZED on a thread without
// CoInitialize; CLASS_E_NOAGGREGATION with an outer object; REGDB_E_CLASSNOTREG for a class not
// registered (or another context than CLSCTX_INPROC_SERVER); CO_E_DLLNOTFOUND when its module does
// not load; CO_E_ERRORINDLL when it has no DllGetClassObject; else the server's answer.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

namespace km::platform {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" to a GUID and back (upper-case digits).
HRESULT GuidFromText(const std::string& text, GUID* guid);
std::string GuidText(const GUID& guid);
// Enters (or with an empty module name removes) a class's in-process server in the registry.
DWORD RegisterInprocServer(const GUID& classId, const std::string& moduleName);

}  // namespace km::platform
