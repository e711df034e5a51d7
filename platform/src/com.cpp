// A thread's COM initialisation and in-process class creation.
#include "platform/com.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/modules.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "threads_internal.h"

namespace {

// Number of CoInitialize calls on this thread not yet matched by CoUninitialize. CoCreateInstance
// refuses to work while it is 0.
thread_local int t_comInitialised = 0;

std::string ServerKey(const GUID& classId) { return "CLSID\\" + km::platform::GuidText(classId) + "\\InprocServer32"; }

}  // namespace

// Drops the count to 0 at whatever depth it stood, so the thread's next CoInitialize returns S_OK
// again.
void km::platform::internal::ForgetThreadComInitialisation() { t_comInitialised = 0; }

// S_FALSE is also a success code: a nested call counts too and needs its own CoUninitialize.
HRESULT CoInitialize(LPVOID) { return t_comInitialised++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // A surplus call is ignored. A count of -1 would pass the zero test in CoCreateInstance and make
  // the next CoInitialize return S_FALSE.
  if (t_comInitialised > 0) --t_comInitialised;
}

// Finds the module in the registry, loads it, asks it for a class factory and lets the factory
// create the object. *ppv is nulled before the other checks, so the early failures leave no stale
// pointer with the caller.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (t_comInitialised == 0) return CO_E_NOTINITIALIZED;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  // Other context bits are tolerated as long as the in-process bit is among them.
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  const std::string module = km::platform::InprocServerOf(rclsid);
  if (module.empty()) return REGDB_E_CLASSNOTREG;
  // The module is not freed here, because the code of the returned object lives in it.
  HMODULE server = LoadLibrary(module.c_str());
  if (!server) return CO_E_DLLNOTFOUND;
  auto getClassObject = reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(server, "DllGetClassObject"));
  if (!getClassObject) return CO_E_ERRORINDLL;
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(rclsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (hr < 0) return hr;
  // Guards against a server that reports success without handing out a factory.
  if (!factory) return E_FAIL;
  hr = factory->CreateInstance(nullptr, riid, ppv);
  // The factory is needed for this one call only; the new object holds its own reference count.
  factory->Release();
  return hr;
}

// ---- Automation ----

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  // Keeps the byte count and the whole block within 32 bits; the 8 bytes leave room for the length
  // prefix and the terminator.
  if (cch > (std::numeric_limits<uint32_t>::max() - 8) / sizeof(OLECHAR)) return nullptr;
  // The count sits in the 4 bytes before the characters; allocating in 32-bit units keeps both
  // aligned.
  const size_t units = (sizeof(uint32_t) + (static_cast<size_t>(cch) + 1) * sizeof(OLECHAR) + 3) / 4;
  // With 2-byte characters, cch = 3 needs 4 + 4 * 2 = 12 bytes; (12 + 3) / 4 gives 3 units. The
  // zero fill matters when pch is null, as the caller then gets blank characters to fill in.
  auto* block = static_cast<uint32_t*>(std::calloc(units, sizeof(uint32_t)));
  if (!block) return nullptr;
  // The prefix counts bytes, not characters, and leaves out the terminator. SysStringLen divides
  // it back.
  block[0] = static_cast<uint32_t>(cch * sizeof(OLECHAR));
  auto* text = reinterpret_cast<OLECHAR*>(block + 1);
  if (pch && cch) std::memcpy(text, pch, cch * sizeof(OLECHAR));
  text[cch] = 0;
  return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  UINT n = 0;
  while (psz[n]) ++n;
  return SysAllocStringLen(psz, n);
}

void SysFreeString(BSTR bstr) {
  // The allocation starts 4 bytes before the pointer the caller holds, so a BSTR must never go to
  // free directly.
  if (bstr) std::free(reinterpret_cast<uint32_t*>(bstr) - 1);
}

UINT SysStringLen(BSTR bstr) {
  // Reads the stored prefix instead of searching for a terminator, so embedded NULs count. A null
  // BSTR has length 0.
  return bstr ? reinterpret_cast<const uint32_t*>(bstr)[-1] / static_cast<UINT>(sizeof(OLECHAR)) : 0;
}

void VariantInit(VARIANT* pvarg) {
  if (!pvarg) return;
  std::memset(pvarg, 0, sizeof *pvarg);
  pvarg->vt = VT_EMPTY;
}

// Releases what the variant owns according to vt. A type outside this list is left untouched and
// reported, since nothing here knows how to release it.
HRESULT VariantClear(VARIANT* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  switch (pvarg->vt) {
    case VT_EMPTY:
    case VT_I4:
      break;
    case VT_BSTR:
      SysFreeString(pvarg->bstrVal);
      break;
    case VT_UNKNOWN:
      if (pvarg->punkVal) pvarg->punkVal->Release();
      break;
    case VT_DISPATCH:
      if (pvarg->pdispVal) pvarg->pdispVal->Release();
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  // Resetting to VT_EMPTY makes a second clear harmless.
  VariantInit(pvarg);
  return S_OK;
}

namespace {

// The same types VariantClear can release; a conversion result must be one of them.
bool KnownType(VARTYPE vt) { return vt == VT_EMPTY || vt == VT_I4 || vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH; }

// A copy of a variant's value of the same type (a new text, a new reference).
HRESULT CopyVariant(VARIANT* dest, const VARIANT* src) {
  // Built in a local so that dest changes only on success. The old value of dest is not released,
  // so dest must not own anything yet.
  VARIANT v;
  VariantInit(&v);
  v.vt = src->vt;
  switch (src->vt) {
    case VT_I4: v.lVal = src->lVal; break;
    case VT_BSTR:
      if (src->bstrVal) {
        // Passing the stored length keeps embedded NULs. A null text stays null and is not an
        // error.
        v.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (!v.bstrVal) return E_OUTOFMEMORY;
      }
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      // One branch serves both types because the interface pointers share the variant's storage.
      v.punkVal = src->punkVal;
      if (v.punkVal) v.punkVal->AddRef();
      break;
    default: break;
  }
  *dest = v;
  return S_OK;
}

}  // namespace

// Converts into a local first and replaces the destination last. That allows source and
// destination to be the same variant, and a failed conversion leaves the destination as it was.
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!KnownType(vt) || !KnownType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = S_OK;
  if (pvarSrc->vt == vt) {
    hr = CopyVariant(&result, pvarSrc);
  } else if (pvarSrc->vt == VT_I4 && vt == VT_BSTR) {
    const std::string digits = std::to_string(pvarSrc->lVal);
    result.vt = VT_BSTR;
    result.bstrVal = km::platform::BstrFromText(digits.c_str());
    if (!result.bstrVal) hr = E_OUTOFMEMORY;
  } else if (pvarSrc->vt == VT_BSTR && vt == VT_I4) {
    const std::string text = km::platform::TextFromBstr(pvarSrc->bstrVal);
    char* end = nullptr;
    errno = 0;
    const long long value = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
    // The empty test must come first, as end is still null then. "12x" stops at 'x' and is a
    // mismatch, as is a number outside the range of LONG.
    if (text.empty() || *end != '\0' || errno != 0 || value < std::numeric_limits<LONG>::min() ||
        value > std::numeric_limits<LONG>::max()) {
      hr = DISP_E_TYPEMISMATCH;
    } else {
      result.vt = VT_I4;
      result.lVal = static_cast<LONG>(value);
    }
  } else if ((pvarSrc->vt == VT_UNKNOWN || pvarSrc->vt == VT_DISPATCH) && (vt == VT_UNKNOWN || vt == VT_DISPATCH)) {
    void* object = nullptr;
    // QueryInterface adds the reference that the result then owns. A null object converts to a
    // null pointer of the new type.
    hr = pvarSrc->punkVal ? pvarSrc->punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &object)
                          : S_OK;
    if (hr >= 0) {
      result.vt = vt;
      result.punkVal = static_cast<IUnknown*>(object);
    }
  } else {
    hr = DISP_E_TYPEMISMATCH;
  }
  if (hr < 0) return hr;
  // Only now may the old value go: it can be the source that was just read.
  VariantClear(pvargDest);
  *pvargDest = result;
  return S_OK;
}

HRESULT OleRun(IUnknown* pUnknown) { return pUnknown ? S_OK : E_INVALIDARG; }

namespace km::platform {

BSTR BstrFromText(const char* text) {
  if (!text) return nullptr;
  // A length of -1 makes the count include the terminator: "abc" gives 4, so 3 characters are
  // allocated and the second call writes its NUL into the terminator's slot.
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
  if (out) MultiByteToWideChar(CP_ACP, 0, text, -1, out, n);
  return out;
}

std::string TextFromBstr(BSTR bstr) {
  const UINT n = SysStringLen(bstr);
  if (!bstr || n == 0) return std::string();
  // The explicit length keeps embedded NULs and leaves the terminator out of the size.
  const int size = WideCharToMultiByte(CP_ACP, 0, bstr, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_ACP, 0, bstr, static_cast<int>(n), out.data(), size, nullptr, nullptr);
  return out;
}

std::string InprocServerOf(const GUID& classId) {
  char module[MAX_PATH] = "";
  DWORD size = sizeof module;
  // The module name is the key's default value. Any failure, including a name too long for the
  // buffer, reads as "not registered".
  if (RegGetValue(HKEY_CLASSES_ROOT, ServerKey(classId).c_str(), nullptr, RRF_RT_REG_SZ, nullptr, module, &size) !=
      ERROR_SUCCESS)
    return std::string();
  return module;
}

HRESULT GuidFromText(const std::string& text, GUID* guid) {
  static constexpr char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (!guid) return E_POINTER;
  // sizeof counts the terminator, so the text must have exactly 38 characters.
  if (text.size() != sizeof kShape - 1) return CO_E_CLASSSTRING;
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] != 'X') {
      if (text[i] != kShape[i]) return CO_E_CLASSSTRING;
      continue;
    }
    if (!isxdigit(static_cast<unsigned char>(text[i]))) return CO_E_CLASSSTRING;
    digits += text[i];
  }
  // Reads count hex digits from offset at in the 32 collected digits, braces and dashes already
  // removed. "1F" gives 1, then 1 << 4 | 15 = 31.
  auto field = [&digits](size_t at, size_t count) {
    uint32_t v = 0;
    for (size_t i = 0; i < count; ++i) {
      const char c = static_cast<char>(toupper(static_cast<unsigned char>(digits[at + i])));
      v = v << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return v;
  };
  guid->Data1 = field(0, 8);
  guid->Data2 = static_cast<uint16_t>(field(8, 4));
  guid->Data3 = static_cast<uint16_t>(field(12, 4));
  for (size_t i = 0; i < 8; ++i) guid->Data4[i] = static_cast<uint8_t>(field(16 + 2 * i, 2));
  return S_OK;
}

std::string GuidText(const GUID& g) {
  // The text takes 38 characters plus the terminator.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// An empty module name unregisters the class and removes its whole key. Doing so for a class that
// was not registered counts as success.
DWORD RegisterInprocServer(const GUID& classId, const std::string& moduleName) {
  const std::string classKey = "CLSID\\" + GuidText(classId);
  if (moduleName.empty()) {
    LONG rc = RegDeleteTree(HKEY_CLASSES_ROOT, classKey.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(rc);
  }
  HKEY key = nullptr;
  LONG rc = RegCreateKeyEx(HKEY_CLASSES_ROOT, ServerKey(classId).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  rc = RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(moduleName.c_str()),
                     static_cast<DWORD>(moduleName.size() + 1));
  RegCloseKey(key);
  return static_cast<DWORD>(rc);
}

}  // namespace km::platform
