// The least of COM: a thread's COM initialisation and the creation of in-process classes
// registered by class id.
//
// An in-process class is registered as an installation registers it: HKEY_CLASSES_ROOT
// "CLSID\{class id}\InprocServer32", default value the server module's name. The module (a
// platform module: a shared object with its export table, or one registered in the process)
// exports "DllGetClassObject", which answers the class's factory for IID_IClassFactory.
// CoCreateInstance loads the module, asks it for the factory and the factory for the object;
// the module stays loaded.
//
// Automation's least, for dual interfaces called through their table: IDispatch (its four
// operations hold positions 3 to 6, so an interface's own operations start at 7), BSTR texts
// (UTF-16, counted, allocated by SysAllocString and freed by SysFreeString), VARIANT with the
// types VT_EMPTY, VT_I4, VT_BSTR, VT_UNKNOWN and VT_DISPATCH and the conversions between them,
// and OleRun.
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
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define E_NOTIMPL static_cast<HRESULT>(0x80004001u)
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000Eu)
#define DISP_E_BADVARTYPE static_cast<HRESULT>(0x80020008u)
#define DISP_E_TYPEMISMATCH static_cast<HRESULT>(0x80020005u)
#define DISP_E_BADINDEX static_cast<HRESULT>(0x8002000Bu)
#define S_FALSE static_cast<HRESULT>(1)
#define E_POINTER static_cast<HRESULT>(0x80004003u)
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#define CLASS_E_NOAGGREGATION static_cast<HRESULT>(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE static_cast<HRESULT>(0x80040111u)
#define CO_E_NOTINITIALIZED static_cast<HRESULT>(0x800401F0u)
#define CO_E_CLASSSTRING static_cast<HRESULT>(0x800401F3u)
#define CO_E_DLLNOTFOUND static_cast<HRESULT>(0x800401F8u)
#define CO_E_ERRORINDLL static_cast<HRESULT>(0x800401F9u)

// ---- Automation ----

using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using VARTYPE = uint16_t;
using DISPID = int32_t;

struct ITypeInfo;  // type information is not kept: GetTypeInfo answers E_NOTIMPL
struct DISPPARAMS;
struct EXCEPINFO;

// {00020400-0000-0000-C000-000000000046}.
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IDispatch : public IUnknown {
 public:
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, OLECHAR** rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                         struct VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

 protected:
  ~IDispatch() = default;
};

// A BSTR: the count of bytes (32-bit) before the characters, a 0 after them. Null is the empty
// text. SysAllocString(null) answers null; a failed allocation answers null too.
BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);

#define VT_EMPTY 0
#define VT_I4 3
#define VT_BSTR 8
#define VT_DISPATCH 9
#define VT_UNKNOWN 13

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1, wReserved2, wReserved3;
  union {
    LONG lVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
};

void VariantInit(VARIANT* pvarg);
// Releases what the variant holds (frees its text, releases its object) and empties it.
HRESULT VariantClear(VARIANT* pvarg);
// The value of pvarSrc as type vt in pvargDest (the two may be the same variant; the destination
// is cleared first when they are not): any type to itself; VT_I4 to VT_BSTR (decimal) and back
// (a whole decimal number, else DISP_E_TYPEMISMATCH); VT_DISPATCH to VT_UNKNOWN and VT_UNKNOWN to
// VT_DISPATCH (through QueryInterface, E_NOINTERFACE when it has none). Other pairs
// DISP_E_TYPEMISMATCH, a type outside the list DISP_E_BADVARTYPE.
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt);

// Puts an object created in process into its running state: E_INVALIDARG for null, else S_OK
// (an in-process object runs from its creation).
HRESULT OleRun(IUnknown* pUnknown);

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
// The module a class is registered with (empty when it is not).
std::string InprocServerOf(const GUID& classId);

// A BSTR of an 8-bit text (the ANSI code page); null for null. And back: the 8-bit text of a
// BSTR, empty for null.
BSTR BstrFromText(const char* text);
std::string TextFromBstr(BSTR bstr);

}  // namespace km::platform
