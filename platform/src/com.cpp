// A thread's COM initialisation and in-process class creation.
#include "platform/com.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/modules.h"
#include "platform/registry.h"

namespace {

thread_local int t_comInitialised = 0;

std::string ServerKey(const GUID& classId) { return "CLSID\\" + km::platform::GuidText(classId) + "\\InprocServer32"; }

}  // namespace

HRESULT CoInitialize(LPVOID) { return t_comInitialised++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (t_comInitialised > 0) --t_comInitialised;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (t_comInitialised == 0) return CO_E_NOTINITIALIZED;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  char module[MAX_PATH] = "";
  DWORD size = sizeof module;
  if (RegGetValue(HKEY_CLASSES_ROOT, ServerKey(rclsid).c_str(), nullptr, RRF_RT_REG_SZ, nullptr, module, &size) !=
          ERROR_SUCCESS ||
      module[0] == '\0') {
    return REGDB_E_CLASSNOTREG;
  }
  HMODULE server = LoadLibrary(module);
  if (!server) return CO_E_DLLNOTFOUND;
  auto getClassObject = reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(server, "DllGetClassObject"));
  if (!getClassObject) return CO_E_ERRORINDLL;
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(rclsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (hr < 0) return hr;
  if (!factory) return E_FAIL;
  hr = factory->CreateInstance(nullptr, riid, ppv);
  factory->Release();
  return hr;
}

namespace km::platform {

HRESULT GuidFromText(const std::string& text, GUID* guid) {
  static constexpr char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (!guid) return E_POINTER;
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
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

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
